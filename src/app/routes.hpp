#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telmor::app {

// The pages the window can show. "/" is read as Chat; any path no page claims is NotFound.
struct Route {
    enum class Kind { Chat, Terminal, NotFound };

    Kind kind = Kind::Chat;
    // NotFound only: the path's segments, percent-decoded.
    std::vector<std::string> segments;

    static Route chat() { return {Kind::Chat, {}}; }
    static Route terminal() { return {Kind::Terminal, {}}; }
    static Route not_found(std::vector<std::string> segments) {
        return {Kind::NotFound, std::move(segments)};
    }

    friend bool operator==(const Route&, const Route&) = default;
};

// Never fails: a path that matches no page gives NotFound with its segments.
Route parse_route(std::string_view path);
// The path a route navigates to; NotFound prints its segments percent-encoded. What parse_route
// gives prints as a path that parses back to the same route.
std::string print_route(const Route& route);
// Chat and Terminal are shown inside the main layout; NotFound is shown alone.
bool in_main_layout(const Route& route);

}  // namespace telmor::app
