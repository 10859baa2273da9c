/*
 * Builds the window's root. It reads the update state, provides the terminal, chat, context-panel
 * and outliving-task contexts, then picks one view from the app context's start-up and account
 * signals. Only when every gate passes does it build the shell, whose status bar receives the
 * update flags, the build details and the build age.
 */
#include "components/layout/layout.hpp"

#include <utility>

#include "base/build_info.hpp"
#include "base/log/logger.hpp"
#include "base/wall_clock.hpp"
#include "chat/engine/provider.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/context_panel.hpp"
#include "components/context_panel/state/context_panel_state.hpp"
#include "components/layout/build_age.hpp"
#include "components/layout/top_bar.hpp"
#include "components/layout/update_banner.hpp"
#include "components/status_bar/status_bar.hpp"
#include "terminal/terminal_context.hpp"
#include "ui/hooks.hpp"
#include "ui/outliving_tasks.hpp"
#include "ui/router.hpp"

namespace telmor::components {
namespace {

ui::Element StartingCard() {
    // Start-up timing marker: the card has reached the page.
    ui::use_effect([] { LOG_DEBUG("telmor::components::timing", "Starting card shown"); });
    return ui::div()
        .cls("onboarding-backdrop")
        .child(ui::div()
                   .cls("onboarding-card")
                   .child(ui::p().cls("onboarding-subtitle").text("Starting...")));
}

ui::Element shell(const UpdateState& update, const UpdateService& service, StatusBarProps status) {
    return ui::div()
        .cls("app-shell")
        .child(top_bar())
        .child(update_banner(update, service))
        .child(ui::div()
                   .cls("content-area")
                   .child(ui::div().cls("main").child(ui::outlet()))
                   .child(ui::component(components::ContextPanel)))
        .child(ui::component(StatusBar, std::move(status)));
}

}  // namespace

ui::Element Layout(const LayoutGates& gates) {
    // now_unix_ms is in milliseconds, so dividing by 1000 gives seconds; a build 90,000 seconds
    // old reads "1d ago".
    const auto age = build_age_text(now_unix_ms() / 1000, build::build_time_unix);

    const auto service = ui::use_context<UpdateService>();
    const auto update = use_update_state(service);
    const bool has_update = !update.latest_version.read().empty();

    // All hooks and context providers run before any early return below, so every render makes the
    // same calls, and the gates and the starting card sit under these contexts.
    terminal::provide_terminal();
    chat::provide_chat();
    components::provide_context_panel();
    ui::provide_context(ui::OutlivingTasks{ui::this_scope()});
    const auto app = ui::use_context<chat::AppContext>();

    // The checks run in this order: the starting card until start-up ends, then sign-in while no
    // account key is stored, then onboarding until it is marked completed.
    if (app.starting.read())
        return ui::component(StartingCard);
    if (!app.backend_api_key.read())
        return ui::component(gates.sign_in);
    if (!app.onboarding_completed.read())
        return ui::component(gates.onboarding);

    return shell(update, service,
                 StatusBarProps{
                     has_update,
                     update.latest_version.peek(),
                     update.show_update_banner,
                     std::string(build::channel),
                     std::string(build::version_text),
                     std::string(build::short_commit),
                     age,
                 });
}

}  // namespace telmor::components
