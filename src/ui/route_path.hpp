#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telmor::ui {

// A location split the way routes match it.
struct RoutePath {
    // "/" gives one empty segment; "/a/b/" gives "a", "b".
    std::vector<std::string> segments;
    std::string query;     // decoded, without "?"
    std::string fragment;  // decoded, without "#"
};

// Cuts the fragment (from the first "#"), then the query (from the first "?"), drops one
// trailing "/", skips the leading "/" and splits at "/", percent-decoding each part. A segment
// whose decoded bytes are not valid UTF-8 is kept as written.
RoutePath split_route_path(std::string_view path);

}  // namespace telmor::ui
