/*
 * Applies pane commands to the shared pane context and the chat store. arrangement_of takes a
 * snapshot of the layout, the focus and the next pane id. close_pane and split_focused compute a
 * new arrangement from it, and write stores the result back. Each change of focus also sets the
 * active session to the focused pane's session, or to an empty string when that pane shows none.
 */
#include "pages/chat/page/pane_commands.hpp"

namespace telmor::pages {
namespace {

PaneArrangement arrangement_of(const chat::PaneContext& panes) {
    return {panes.pane_layout.peek(), panes.focused_pane.peek(), panes.next_pane_id.peek()};
}

void write(const PaneState& state, PaneArrangement a) {
    const auto* session = a.layout.session_for_pane(a.focused);
    // A focused pane with no session makes the active session the empty string.
    std::string active = session ? *session : std::string();
    // The layout, next id, focus and active session are all written from the one new arrangement.
    state.panes.pane_layout.set(std::move(a.layout));
    state.panes.next_pane_id.set(a.next_pane_id);
    state.panes.focused_pane.set(a.focused);
    state.store.active_session.set(std::move(active));
}

}  // namespace

void focus_pane(const PaneState& state, pane_grid::PaneId pane) {
    const auto* session = state.panes.pane_layout.peek().session_for_pane(pane);
    std::string active = session ? *session : std::string();
    state.panes.focused_pane.set(pane);
    state.store.active_session.set(std::move(active));
}

bool remove_pane(const PaneState& state, pane_grid::PaneId pane) {
    auto closed = close_pane(arrangement_of(state.panes), pane);
    // When close_pane returns nothing, no state changes and the call returns false.
    if (!closed)
        return false;
    write(state, std::move(*closed));
    // The closed pane's shell entry is dropped only after the layout no longer holds the pane.
    state.panes.pane_shells.update([&](terminal::PaneShells& shells) { shells.erase(pane); });
    return true;
}

void run_pane_shortcut(const PaneState& state, PaneShortcut shortcut) {
    switch (shortcut) {
        case PaneShortcut::SplitRight:
        case PaneShortcut::SplitDown: {
            // SplitDown stacks the panes as a Column; SplitRight places them side by side as a
            // Row.
            const auto direction = shortcut == PaneShortcut::SplitDown
                                       ? pane_grid::SplitDirection::Column
                                       : pane_grid::SplitDirection::Row;
            if (auto split = split_focused(arrangement_of(state.panes), direction))
                write(state, std::move(*split));
            return;
        }
        case PaneShortcut::ClosePane:
            // The focused pane is closed, and whether the close happened is not checked.
            remove_pane(state, state.panes.focused_pane.peek());
            return;
        case PaneShortcut::FocusNext:
            focus_pane(state,
                       next_focus(state.panes.pane_layout.peek(), state.panes.focused_pane.peek()));
            return;
    }
}

}  // namespace telmor::pages
