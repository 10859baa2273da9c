/*
 * Merges newly picked file paths into a chat's attachment list: each path is made valid UTF-8
 * first, then compared against the list as it grows, and kept with a display name cut from its
 * last component.
 */
#include "pages/chat/widgets/attachments.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace telmor::pages {
namespace {

std::string file_name_of(const std::string& path) {
    std::string_view p = path;
    // Trailing slashes go first, so "/a/b/" names "b"; a lone "/" is kept and yields an empty
    // name.
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

}  // namespace

std::vector<chat::AttachedFile> with_files_added(std::vector<chat::AttachedFile> attachments,
                                                 const std::vector<std::string>& paths) {
    for (const auto& raw : paths) {
        std::string path = with_valid_utf8(raw);
        const bool present =
            std::any_of(attachments.begin(), attachments.end(),
                        [&](const chat::AttachedFile& a) { return a.path == path; });
        if (present)
            continue;
        std::string name = file_name_of(path);
        attachments.push_back(chat::AttachedFile{std::move(path), std::move(name)});
    }
    return attachments;
}

}  // namespace telmor::pages
