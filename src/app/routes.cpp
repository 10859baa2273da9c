#include "app/routes.hpp"

#include "app/percent_encoding.hpp"

namespace telmor::app {
namespace {

std::string decode_segment(std::string_view raw) {
    std::string decoded = percent_decode(raw);
    // Bytes that are not text after decoding: keep the segment as it was written.
    if (!is_valid_utf8(decoded))
        return std::string(raw);
    return decoded;
}

std::vector<std::string> split_segments(std::string_view path) {
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    std::vector<std::string> segments;
    while (true) {
        auto slash = path.find('/');
        segments.push_back(decode_segment(path.substr(0, slash)));
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

}  // namespace

Route parse_route(std::string_view path) {
    // Fragment and query play no part in choosing the page.
    path = path.substr(0, path.find('#'));
    path = path.substr(0, path.find('?'));
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);

    auto segments = split_segments(path);
    if (segments.size() == 1) {
        if (segments[0].empty())
            return Route::chat();
        if (segments[0] == "chat")
            return Route::chat();
        if (segments[0] == "terminal")
            return Route::terminal();
    }
    return Route::not_found(std::move(segments));
}

std::string print_route(const Route& route) {
    switch (route.kind) {
        case Route::Kind::Chat:
            return "/chat";
        case Route::Kind::Terminal:
            return "/terminal";
        case Route::Kind::NotFound: {
            std::string path;
            for (const auto& segment : route.segments) {
                path += '/';
                // A segment that is not text was kept as written when parsed (its escapes
                // decode to no text either): written back as it was, it parses to itself again.
                path += is_valid_utf8(segment) ? percent_encode(segment) : segment;
            }
            // Parsing drops one trailing "/", which would take an empty last segment with it.
            if (!route.segments.empty() && route.segments.back().empty())
                path += '/';
            return path;
        }
    }
    return "/chat";
}

bool in_main_layout(const Route& route) {
    return route.kind != Route::Kind::NotFound;
}

}  // namespace telmor::app
