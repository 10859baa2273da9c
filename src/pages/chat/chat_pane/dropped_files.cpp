/*
 * Pulls the file paths out of a drop event's detail; a detail that is not an object, or that has
 * no "files" array, gives an empty list.
 */
#include "pages/chat/chat_pane/dropped_files.hpp"

namespace telmor::pages {

std::vector<std::string> dropped_file_paths(const Json& detail) {
    std::vector<std::string> paths;
    if (!detail.is_object())
        return paths;
    auto it = detail.find("files");
    if (it == detail.end() || !it->is_array())
        return paths;
    for (const auto& path : *it) {
        // Skips entries that are not strings and empty texts, so ["a", 3, ""] gives just "a".
        if (path.is_string() && !path.get_ref<const std::string&>().empty())
            paths.push_back(path.get<std::string>());
    }
    return paths;
}

}  // namespace telmor::pages
