/*
 * Assembles the status bar around one State value built in StatusBar. A poll started through
 * use_client_loop fills its signals, and the value is passed by copy to every part, so the
 * triggers, popovers and overlay all read and write the same signals. The three popovers' open
 * flags are shared with bar_overlay, which closes them on an outside click.
 */
#include "components/status_bar/status_bar.hpp"

#include <utility>

#include "base/log/logger.hpp"
#include "chat/client_loop.hpp"
#include "components/node_switcher/node_switcher.hpp"
#include "components/status_bar/status_bar_parts.hpp"
#include "components/status_bar/status_poll.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {

using status_bar::State;

namespace {

ui::Element bar_overlay(const State& state) {
    // The overlay exists only while some popover is open, and one click on it closes all three.
    if (!state.show_services.read() && !state.show_branches.read() && !state.show_env.read())
        return ui::nothing();
    return ui::div().cls("sb-overlay").on("click", [state] {
        state.show_services.set(false);
        state.show_branches.set(false);
        state.show_env.set(false);
    });
}

ui::Element left_side(const State& state) {
    auto left = ui::div()
                    .cls("statusbar-left")
                    .child(status_bar::branch_trigger(state))
                    .child(ui::component(NodeSwitcher))
                    .child(ui::div().cls("status-separator"))
                    .child(status_bar::services_item(state));
    // The pane count comes from the pane context, not from State; with a single pane no count is
    // shown.
    auto pane_context = ui::use_context<chat::PaneContext>();
    const auto panes = pane_context.pane_layout.read().pane_count();
    if (panes >= 2) {
        left.child(ui::div().cls("status-separator"));
        left.child(
            ui::div().cls("status-item").child(ui::span().text(std::to_string(panes) + " panes")));
    }
    return left;
}

ui::Element right_side(const State& state, const StatusBarProps& props) {
    auto right = ui::div().cls(props.has_update ? "statusbar-right has-update" : "statusbar-right");
    if (props.has_update) {
        // Only when an update exists does the right side take clicks, and each click toggles the
        // update banner.
        right.on("click", [banner = props.show_update_banner] { banner.set(!banner.peek()); });
        right.child(
            ui::span()
                .cls("update-dot")
                .attr("title", "v" + props.latest_version + " available — click to update"));
    }
    return std::move(right)
        .child(status_bar::environment_switcher(state))
        .child(ui::span()
                   .cls("statusbar-version")
                   .attr("title", props.commit)
                   .text(props.channel + " v" + props.version + " (" + props.build_time_display +
                         ")"));
}

}  // namespace

ui::Element StatusBar(const StatusBarProps& props) {
    auto app = ui::use_context<chat::AppContext>();
    // The values are given positionally, so they must follow State's member order; panel starts
    // empty and is filled below.
    State state{
        app,
        std::nullopt,
        ui::use_signal(std::vector<Json>{}),
        ui::use_signal(std::string()),
        ui::use_signal(std::optional<Json>{}),
        ui::use_signal(false),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(false),
        ui::use_signal(std::vector<std::string>{}),
        ui::use_signal(false),
        ui::use_signal(false),
    };
    // Without a ContextPanelState, panel stays empty, and clicking a service row only closes the
    // popover.
    if (auto* panel = ui::try_use_context<components::ContextPanelState>())
        state.panel = *panel;

    // The poll receives only the three signals it writes and a callback for the path, so each read
    // uses the effective path current at that moment.
    chat::use_client_loop(
        app.client, [app, out = StatusSignals{state.services, state.branch, state.sync}](
                        api::AgentClient client) {
            return poll_status(std::move(client), out, [app] { return app.effective_path(); });
        });

    ui::use_effect([services = state.services] {
        // Start-up timing marker: the shell shows the agent's data.
        if (!services.read().empty())
            LOG_DEBUG("telmor::components::timing", "Status bar services shown");
    });

    return ui::div()
        .cls("statusbar-wrap")
        .child(bar_overlay(state))
        .child(status_bar::services_popover(state))
        .child(status_bar::branch_popover(state))
        .child(ui::div().cls("statusbar").child(left_side(state)).child(right_side(state, props)));
}

}  // namespace telmor::components
