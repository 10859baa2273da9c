/*
 * Builds the page's root. App provides the update service as context, loads two stylesheets and
 * two scripts, then mounts a router whose routes come from app_routes. The router asks
 * render_route for each nesting level: level 0 picks the main layout (with the sign-in and
 * onboarding gates) or the not-found page, and level 1 picks the page shown inside that layout.
 */
#include "shell/app_root.hpp"

#include "components/layout/layout.hpp"
#include "pages/chat/page/chat_page.hpp"
#include "pages/onboarding/onboarding_gate.hpp"
#include "pages/sign_in/auth_gate.hpp"
#include "pages/terminal/terminal_page.hpp"
#include "shell/default_update_service.hpp"
#include "ui/hooks.hpp"

namespace telmor::shell {

using app::Route;
namespace {

// Version 7 of the charting library, pinned by assets/vendor/package-lock.json and served from
// the program's own scheme: no remote code runs in the page that holds the native bridge.
constexpr const char* d3_script = "vendor/node_modules/d3/dist/d3.min.js";

// Level 0 is the outermost element for the route and level 1 what fills the layout; any deeper
// level, and a level-1 NotFound, renders nothing.
ui::Element render_route(const Route& route, std::size_t level) {
    if (level == 0) {
        if (app::in_main_layout(route))
            return ui::component(components::Layout,
                                 components::LayoutGates{pages::AuthGate, pages::OnboardingGate});
        return ui::component(NotFound);
    }
    if (level == 1) {
        switch (route.kind) {
            case Route::Kind::Chat:
                return ui::component(pages::ChatPage);
            case Route::Kind::Terminal:
                return ui::component(pages::TerminalPage);
            case Route::Kind::NotFound:
                break;
        }
    }
    return ui::nothing();
}

}  // namespace

ui::Routes<Route> app_routes() {
    return ui::Routes<Route>{
        [](std::string_view path) { return app::parse_route(path); },
        [](const Route& route) { return app::print_route(route); },
        &render_route,
    };
}

ui::Element NotFound() {
    return ui::div()
        .cls("not-found")
        .child(ui::h1().text("404"))
        .child(ui::p().text("Page not found"));
}

ui::Element App() {
    // Provided first, at the root, so the components built below it can look the service up.
    ui::provide_context(default_update_service());
    std::vector<ui::Element> children;
    children.push_back(ui::stylesheet("main.css"));
    children.push_back(ui::stylesheet("chat.css"));
    children.push_back(ui::script(d3_script));
    children.push_back(ui::script("viz.js"));
    children.push_back(ui::router(app_routes()));
    return ui::fragment(std::move(children));
}

}  // namespace telmor::shell
