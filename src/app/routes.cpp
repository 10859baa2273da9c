#include "app/routes.hpp"

#include "base/percent_encoding.hpp"
#include "base/utf8.hpp"
#include "ui/route_path.hpp"

namespace telmor::app {

Route parse_route(std::string_view path) {
    // Fragment and query play no part in choosing the page.
    auto segments = ui::split_route_path(path).segments;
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
