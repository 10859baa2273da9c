/*
 * Builds the switcher's node rows and routes their pointer events. A click or a name double click
 * becomes a RowPointer, and decide_row_pointer turns it and the row's situation into a RowAction.
 * perform then applies that action to the shared State. A click that may still become a double
 * click is parked in pending_switch and decided when the interval ends, while renaming and the
 * two-step remove keep their progress in State signals.
 */
#include "components/node_switcher/node_rows.hpp"

#include <string_view>
#include <utility>

#include "base/runtime/timers.hpp"
#include "base/white_space.hpp"
#include "components/name/name_text.hpp"
#include "components/node_switcher/node_actions.hpp"
#include "components/node_switcher/row_click.hpp"
#include "ui/double_click.hpp"

namespace telmor::components::node_switcher {
namespace {

NodeInfo local_node() {
    NodeInfo node;
    node.id = "local";
    node.name = "Local";
    node.status = "online";
    return node;
}

// Reads the state with peek, since it runs inside event handlers and the settle task rather than
// while rendering.
RowSituation situation(const State& state, const NodeInfo& node, bool renamable) {
    return {renamable, state.renaming_id.peek().has_value(),
            state.app.node_name.peek() == node.name, state.show_nodes.peek()};
}

void perform(const State& state, const NodeInfo& node, RowAction action) {
    switch (action) {
        case RowAction::Nothing:
        case RowAction::WaitForDoubleClick:
            return;
        case RowAction::Switch:
            switch_node(state, node);
            return;
        case RowAction::Close:
            state.show_nodes.set(false);
            return;
        case RowAction::Rename:
            state.renaming_id.set(node.id);
            state.rename_text.set(node.name);
            return;
    }
}

// The row's click once the double-click interval is over. The task is owned by
// `pending_switch` alone (the copy of the state it keeps holds no task handle), so it ends with
// the switcher.
rt::Task<void> settle_click(State state, NodeInfo node, std::chrono::milliseconds interval) {
    // After the wait the decision uses the state as it is now, not as it was at the click.
    co_await rt::sleep_for(interval);
    perform(state, node,
            decide_row_pointer(RowPointer::IntervalOver, situation(state, node, true)));
}

void on_row_pointer(const State& state, const NodeInfo& node, bool renamable, RowPointer pointer) {
    const auto action = decide_row_pointer(pointer, situation(state, node, renamable));
    if (action == RowAction::Nothing)
        return;
    // The new task holds a copy without the task handles; storing it in pending_switch replaces
    // any task parked there before.
    if (action == RowAction::WaitForDoubleClick) {
        State held = state;
        held.probe_run.reset();
        held.pending_switch.reset();
        *state.pending_switch = rt::spawn(
            rt::ui_executor(), settle_click(std::move(held), node, ui::double_click_interval()));
        return;
    }
    // Any other action first cancels a parked click, so its delayed decision cannot also run.
    state.pending_switch->cancel();
    perform(state, node, action);
}

ui::Element detail_part(ui::Element detail, const std::string& text) {
    return std::move(detail)
        .child(ui::span().cls("node-detail-sep").text(" · "))
        .child(ui::span().text(text));
}

ui::Element rename_input(const State& state, const NodeInfo& node) {
    return ui::input()
        .cls("node-rename-input")
        .value(state.rename_text.read())
        .attr("autofocus", "")
        .on_mounted([](ui::ElementHandle handle) {
            // Focus is requested from a detached task after mounting, on top of the autofocus
            // attribute.
            rt::spawn_ui([handle]() -> rt::Task<void> { (void)co_await handle.focus(); }).detach();
        })
        .on("input", [text = state.rename_text](ui::Event& e) { text.set(e.value()); })
        .on("keydown",
            [state, id = node.id](ui::Event& e) {
                if (e.key() == "Enter") {
                    auto name = state.rename_text.peek();
                    // renaming_id is cleared before sending, so the blur that follows finds a
                    // different id and returns.
                    state.renaming_id.set(std::nullopt);
                    send_rename(state, id, std::move(name));
                } else if (e.key() == "Escape") {
                    state.renaming_id.set(std::nullopt);
                }
            })
        .on("blur", [state, id = node.id] {
            // Enter and Escape end the rename themselves; the blur that follows is not the user's.
            if (state.renaming_id.peek() != id)
                return;
            auto name = state.rename_text.peek();
            state.renaming_id.set(std::nullopt);
            // A blank name is not sent on blur; the rename just ends and the list keeps the old
            // name.
            if (!trim_white_space(name).empty())
                send_rename(state, id, std::move(name));
        });
}

ui::Element remove_control(const State& state, const NodeInfo& node) {
    // The first click marks this node for confirmation and shows "Remove?", and a second click
    // removes it; both stop propagation so the row's click does not also switch nodes.
    if (state.confirm_remove_id.read() == node.id) {
        return ui::button()
            .cls("node-remove-btn confirm")
            .text("Remove?")
            .on("click", [state, node](ui::Event& e) {
                e.stop_propagation();
                remove_node(state, node);
            });
    }
    return ui::button()
        .cls("node-remove-btn")
        .text("×")
        .on("click", [state, id = node.id](ui::Event& e) {
            e.stop_propagation();
            state.confirm_remove_id.set(id);
        });
}

}  // namespace

ui::Element local_row(const State& state) {
    // The local row is current when the app's node name is "Local"; its dot is grey otherwise, and
    // green or red from ws_connected while current.
    const bool current = state.app.node_name.read() == "Local";
    const char* dot = !current                    ? "status-dot grey"
                      : state.ws_connected.read() ? "status-dot green"
                                                  : "status-dot red";
    auto detail = ui::div()
                      .cls("node-detail")
                      .child(ui::span().text(state.agent_version.read().value_or("")));
    if (const auto& system = state.agent_system.read(); system && !system->empty())
        detail = detail_part(std::move(detail), *system);
    // The local row has no name double-click handler and no remove control, and it passes
    // renamable as false.
    return ui::div()
        .key("local")
        .cls(current ? "node-item active" : "node-item")
        .on("click", [state] { on_row_pointer(state, local_node(), false, RowPointer::Click); })
        .child(ui::span().cls(dot))
        .child(ui::div()
                   .cls("node-info")
                   .child(ui::div().cls("node-name").text("Local"))
                   .child(std::move(detail)));
}

ui::Element node_row(const State& state, const NodeInfo& node) {
    auto info = ui::div().cls("node-info");
    // While this node is being renamed, the input replaces its name; otherwise a double click on
    // the name asks to start a rename.
    if (state.renaming_id.read() == node.id) {
        info.child(rename_input(state, node));
    } else {
        info.child(
            ui::div().cls("node-name").child(name_text(node.name)).on("dblclick", [state, node] {
                on_row_pointer(state, node, true, RowPointer::NameDoubleClick);
            }));
    }
    // The detail line starts with the latency text from the probe results, then adds the version
    // and system parts only when they are known.
    auto detail = ui::div()
                      .cls("node-detail")
                      .child(ui::span().text(latency_text(node, state.probe_results.read())));
    if (node.telmor_version)
        detail = detail_part(std::move(detail), "v" + *node.telmor_version);
    if (auto system = node_system_text(node); !system.empty())
        detail = detail_part(std::move(detail), system);
    info.child(std::move(detail));

    // Keys are prefixed with "node-", so no node id can clash with the local row's "local" key.
    return ui::div()
        .key("node-" + node.id)
        .cls(state.app.node_name.read() == node.name ? "node-item active" : "node-item")
        .on("click", [state, node] { on_row_pointer(state, node, true, RowPointer::Click); })
        .child(ui::span().cls(node_status_dot_class(node.status)))
        .child(std::move(info))
        .child(remove_control(state, node));
}

}  // namespace telmor::components::node_switcher
