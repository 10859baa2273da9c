#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ui/element.hpp"
#include "ui/hooks.hpp"
#include "ui/signal.hpp"

// A router over the app's own route type R: the app says how a path parses into an R, how an R
// prints as a path, and which element shows an R at each nesting level. The router keeps the
// current route; an outlet() inside the level-n element shows level n + 1. Navigation re-renders
// only what depends on the route: an outer level that renders the same component with equal
// props stays mounted while the outlet's content changes.
namespace telmor::ui {

template <typename R>
struct Routes {
    std::function<R(std::string_view path)> parse;
    std::function<std::string(const R& route)> print;
    // The element of `route` at `level` (0 is the outermost); nothing() when it has none.
    std::function<Element(const R& route, std::size_t level)> render;
};

template <typename R>
class Navigator {
  public:
    Navigator() = default;
    Navigator(Signal<R> current, std::shared_ptr<const Routes<R>> routes)
        : current_(current), routes_(std::move(routes)) {}

    // The current route; reading it subscribes like any signal.
    Signal<R> current() const { return current_; }
    void push(R route) const { current_.set(std::move(route)); }
    // Parses `path` and goes there.
    void push_path(std::string_view path) const { push(routes_->parse(path)); }
    std::string path() const { return routes_->print(current_.peek()); }

  private:
    Signal<R> current_;
    std::shared_ptr<const Routes<R>> routes_;
};

namespace detail {
// What an outlet needs, without knowing R.
struct OutletContext {
    std::function<Element(std::size_t level)> render_level;
    std::size_t level = 0;
};

template <typename R>
struct RouterProps {
    std::shared_ptr<const Routes<R>> routes;
    std::string initial_path;
    bool operator==(const RouterProps&) const = default;
};

template <typename R>
Element router_view(const RouterProps<R>& props) {
    auto routes = props.routes;
    auto current = use_signal<R>(routes->parse(props.initial_path));
    provide_context(Navigator<R>(current, routes));
    auto render_level = [routes, current](std::size_t level) {
        return routes->render(current(), level);
    };
    provide_context(OutletContext{render_level, 0});
    return render_level(0);
}

Element outlet_view();
}  // namespace detail

// Mounts the router; the first route is the parse of `initial_path`.
template <typename R>
Element router(Routes<R> routes, std::string initial_path = "/") {
    return component(&detail::router_view<R>,
                     detail::RouterProps<R>{std::make_shared<const Routes<R>>(std::move(routes)),
                                            std::move(initial_path)});
}

// Shows the next level of the current route.
Element outlet();

// The navigator of the router above the running component.
template <typename R>
Navigator<R> use_navigator() {
    return use_context<Navigator<R>>();
}

}  // namespace telmor::ui
