/*
 * Draws the top bar and its profile menu. top_bar splits the bar into drag areas and control
 * areas. UserMenu reads the account key and user name from the app context and keeps the open flag
 * in its own signal. Its items set the overlay or call sign_out, which clears the account first in
 * the agent's preferences and then in the app context.
 */
#include <utility>

#include "base/log/logger.hpp"
#include "chat/state/contexts.hpp"
#include "components/layout/initial.hpp"
#include "components/layout/top_bar.hpp"
#include "ui/hooks.hpp"
#include "ui/window_drag.hpp"

namespace telmor::components {
namespace {

// Fixed markup of the program, not user text.
constexpr const char* profile_icon_svg =
    "<svg class=\"profile-icon\" width=\"14\" height=\"14\" viewBox=\"0 0 24 24\" "
    "fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" "
    "stroke-linejoin=\"round\"><path d=\"M20 21v-2a4 4 0 0 0-4-4H8a4 4 0 0 0-4 4v2\"/>"
    "<circle cx=\"12\" cy=\"7\" r=\"4\"/></svg>";

// Clears the account in the agent's preferences, then locally even when the agent did not store
// it (the next start then signs in again, which the warning explains).
void sign_out(const chat::AppContext& app) {
    Json params = {{"backend_api_key", nullptr}, {"backend_user_name", nullptr}};
    // The client is captured at the time of sign-out, and the local signals are cleared only after
    // the agent's answer, failed or not, so the account stays visible until then.
    ui::spawn([client = app.client.peek(), params = std::move(params), app]() -> rt::Task<void> {
        auto answer = co_await client.action("user.preferences.update", params);
        // Two failures are told apart: no answer at all, and an answer whose success flag is
        // false, which is logged with its error text or an empty one.
        if (!answer) {
            LOG_WARN("telmor::components::user_menu", "Sign-out not stored by the agent",
                     log::field("error", answer.error()));
        } else if (!answer.value().success) {
            LOG_WARN("telmor::components::user_menu", "Sign-out not stored by the agent",
                     log::field("error", answer.value().error.value_or("")));
        }
        app.backend_api_key.set(std::nullopt);
        app.backend_user_name.set(std::nullopt);
    });
}

}  // namespace

ui::Element UserMenu() {
    // The context may be absent; the menu then shows the signed-out button, and its items only
    // close the menu.
    auto* found = ui::try_use_context<chat::AppContext>();
    std::optional<chat::AppContext> app;
    if (found != nullptr)
        app = *found;
    auto menu_open = ui::use_signal(false);

    // Signed in means an account key is stored; an empty or missing user name then gives the
    // initial "?" and an empty tooltip.
    const bool signed_in = app && app->backend_api_key.read().has_value();
    const std::string user_name = app ? app->backend_user_name.read().value_or("") : "";

    auto button = ui::button()
                      .cls(signed_in ? "profile-btn signed-in" : "profile-btn")
                      .attr("title", signed_in ? user_name : "Sign In")
                      .on("click", [menu_open] { menu_open.set(!menu_open.peek()); });
    if (signed_in)
        button.child(ui::span().cls("profile-initial").text(upper_initial(user_name)));
    else
        button.own_html(profile_icon_svg);

    auto wrap = ui::div().cls("user-menu-wrap").child(std::move(button));
    // A closed menu is the button alone; the backdrop and the dropdown exist only while the menu
    // is open.
    if (!menu_open.read())
        return wrap;

    auto dropdown = ui::div().cls("user-menu-dropdown");
    if (signed_in) {
        dropdown.child(ui::div().cls("user-menu-name").text(user_name));
        dropdown.child(ui::div().cls("user-menu-divider"));
    } else {
        dropdown.child(
            ui::button().cls("user-menu-item").text("Sign In").on("click", [menu_open, app] {
                menu_open.set(false);
                if (app)
                    app->overlay.set(chat::OverlayView::SignIn);
            }));
    }
    dropdown.child(
        ui::button().cls("user-menu-item").text("Settings").on("click", [menu_open, app] {
            menu_open.set(false);
            if (app)
                app->overlay.set(chat::OverlayView::Settings);
        }));
    if (signed_in) {
        dropdown.child(ui::div().cls("user-menu-divider"));
        dropdown.child(
            ui::button().cls("user-menu-item danger").text("Logout").on("click", [menu_open, app] {
                menu_open.set(false);
                if (app)
                    sign_out(*app);
            }));
    }
    // A click on the backdrop closes the menu; each item also closes it before acting.
    return std::move(wrap)
        .child(
            ui::div().cls("user-menu-backdrop").on("click", [menu_open] { menu_open.set(false); }))
        .child(std::move(dropdown));
}

ui::Element top_bar() {
    auto page = ui::use_page();
    // Mouse downs in the centre and right boxes stop here, so pressing the project selector or the
    // menu does not start a window drag from the bar.
    auto stop = [](ui::Event& e) { e.stop_propagation(); };
    return ui::div()
        .cls("topbar")
        .on("mousedown", ui::window_drag_area(page))
        .on("dblclick", ui::window_maximize_area(page))
        // The title and its box are part of the bar's drag area; the controls are not.
        .child(ui::div()
                   .cls("topbar-left")
                   .on("mousedown", ui::window_drag_area(page))
                   .on("dblclick", ui::window_maximize_area(page))
                   .child(ui::span()
                              .cls("topbar-title")
                              .on("mousedown", ui::window_drag_area(page))
                              .on("dblclick", ui::window_maximize_area(page))
                              .text("Telmor")))
        .child(ui::div()
                   .cls("topbar-center")
                   .on("mousedown", stop)
                   .child(ui::component(ProjectSelector)))
        .child(ui::div()
                   .cls("topbar-right")
                   .on("mousedown", stop)
                   .child(ui::button().cls("topbar-new-btn").text("+ New"))
                   .child(ui::component(UserMenu)));
}

}  // namespace telmor::components
