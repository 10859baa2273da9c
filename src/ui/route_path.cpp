/*
 * Splits a route location into percent-decoded segments, query and fragment. The helper decodes
 * one segment and falls back to its raw text when the decoded bytes are not valid UTF-8.
 */
#include "ui/route_path.hpp"

#include "base/percent_encoding.hpp"
#include "base/utf8.hpp"

namespace telmor::ui {

namespace {

// A segment whose escapes decode to bytes that are not text is kept as written.
std::string decode_keeping_invalid(std::string_view text) {
    auto decoded = percent_decode(text);
    return is_valid_utf8(decoded) ? decoded : std::string(text);
}

}  // namespace

RoutePath split_route_path(std::string_view path) {
    RoutePath out;
    if (auto hash = path.find('#'); hash != std::string_view::npos) {
        // The fragment is cut first, so a ? after # belongs to the fragment; query and fragment
        // skip the UTF-8 check.
        out.fragment = percent_decode(path.substr(hash + 1));
        path = path.substr(0, hash);
    }
    if (auto q = path.find('?'); q != std::string_view::npos) {
        out.query = percent_decode(path.substr(q + 1));
        path = path.substr(0, q);
    }
    // Only one slash is trimmed at each end; e.g. /a//b gives a, empty, b.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    // An empty path still yields one empty segment.
    for (;;) {
        auto slash = path.find('/');
        out.segments.push_back(decode_keeping_invalid(path.substr(0, slash)));
        if (slash == std::string_view::npos)
            break;
        path = path.substr(slash + 1);
    }
    return out;
}

}  // namespace telmor::ui
