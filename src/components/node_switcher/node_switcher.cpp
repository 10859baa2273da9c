/*
 * Renders the status bar's node badge and, while the popover is open, a click-catching overlay and
 * the popover of node rows, all sharing one State of hook-held signals. A client loop polls the
 * agent into the node-list signals. Opening the popover starts a probe run; while the list is
 * still empty the probe is deferred through probe_awaits_list and started by the effect once the
 * list arrives. Every badge click and every overlay click cancels the row click waiting in
 * pending_switch.
 */
#include "components/node_switcher/node_switcher.hpp"

#include <memory>
#include <utility>

#include "chat/client_loop.hpp"
#include "components/name/name_text.hpp"
#include "components/node_switcher/node_actions.hpp"
#include "components/node_switcher/node_poll.hpp"
#include "components/node_switcher/node_rows.hpp"
#include "components/node_switcher/node_state.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {

using node_switcher::State;

namespace {

// Probes the listed nodes, ending any run still going so two runs never write the results at
// once.
void start_probe(const State& state) {
    *state.probe_run = rt::spawn(
        rt::ui_executor(), probe_nodes(state.nodes.peek(), state.account_backend_url.peek(),
                                       state.app.backend_api_key.peek(), state.probe_results));
}

// Toggles the popover; an opening probes the listed nodes, or, before the list has arrived,
// the list as soon as it does.
void badge_clicked(const State& state) {
    const bool was_open = state.show_nodes.peek();
    state.show_nodes.set(!was_open);
    // A remove confirmation never outlives a toggle of the popover.
    state.confirm_remove_id.set(std::nullopt);
    // A row click still waiting out the double-click interval must not switch after the popover
    // toggled.
    state.pending_switch->cancel();
    if (was_open)
        return;
    const bool no_list_yet = state.nodes.peek().empty();
    // Also cleared when the list is present, so a flag left from an earlier opening cannot make
    // the effect probe a second time.
    state.probe_awaits_list.set(no_list_yet);
    if (!no_list_yet)
        start_probe(state);
}

ui::Element badge(const State& state) {
    const bool connected = state.ws_connected.read();
    return ui::div()
        .cls("status-item clickable node-badge")
        .on("click", [state] { badge_clicked(state); })
        .child(ui::span().cls(connected ? "status-dot green" : "status-dot red"))
        .child(ui::span().child(name_text(state.app.node_name.read())))
        .child(ui::span().cls("sb-branch-chevron").text("▴"));
}

ui::Element popover(const State& state) {
    auto list = ui::div().cls("node-popover-list").child(node_switcher::local_row(state));
    for (const auto& node : state.nodes.read())
        list.child(node_switcher::node_row(state, node));
    return ui::div()
        .cls("node-popover")
        .child(ui::div()
                   .cls("node-popover-header")
                   .child(ui::span().cls("node-popover-title").text("Nodes")))
        .child(std::move(list))
        .child(ui::button().cls("node-add-btn").text("+ Add Node").on("click", [state] {
            state.show_nodes.set(false);
            state.app.overlay.set(chat::OverlayView::AddNode);
        }));
}

}  // namespace

// State is aggregate-initialised by position, so these values must stay in the order of State's
// fields.
ui::Element NodeSwitcher() {
    auto app = ui::use_context<chat::AppContext>();
    auto store = ui::use_context<chat::ChatStore>();
    State state{
        app,
        store.ws_connected,
        ui::use_signal(false),
        ui::use_signal(std::vector<NodeInfo>{}),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(std::string()),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(ProbeResults{}),
        ui::use_signal(false),
        ui::use_hook([] { return std::make_shared<rt::TaskHandle>(); }),
        ui::use_hook([] { return std::make_shared<rt::TaskHandle>(); }),
    };

    chat::use_client_loop(app.client,
                          [out = NodeSignals{state.nodes, state.agent_version, state.agent_system,
                                             state.account_backend_url}](api::AgentClient client) {
                              return poll_nodes(std::move(client), out);
                          });

    // Finishes a deferred probe: opened with an empty list, the flag is true; when the poll fills
    // the list the effect clears the flag and probes once, and later list updates find the flag
    // false and start nothing.
    ui::use_effect([state] {
        if (state.show_nodes.read() && state.probe_awaits_list.read() &&
            !state.nodes.read().empty()) {
            state.probe_awaits_list.set(false);
            start_probe(state);
        }
    });

    const bool open = state.show_nodes.read();
    auto root = ui::div().cls("node-switcher");
    if (open) {
        // The overlay comes before the badge and popover; a click on it closes the popover and
        // drops any pending switch, as a closing badge click does.
        root.child(ui::div().cls("sb-overlay").on("click", [state] {
            state.show_nodes.set(false);
            state.pending_switch->cancel();
        }));
    }
    root.child(badge(state));
    if (open)
        root.child(popover(state));
    return root;
}

}  // namespace telmor::components
