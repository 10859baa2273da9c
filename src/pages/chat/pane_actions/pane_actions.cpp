/*
 * Works on a PaneArrangement taken by value and returns the edited copy, or nothing when the edit
 * does not apply, so the caller's arrangement changes only if it stores the result. It also turns
 * a key press into a pane shortcut.
 */
#include "pages/chat/pane_actions/pane_actions.hpp"

#include <algorithm>

namespace telmor::pages {

using pane_grid::PaneId;

std::optional<PaneArrangement> split_focused(PaneArrangement a,
                                             pane_grid::SplitDirection direction) {
    // The new pane gets an empty session, which pane_kind shows as the landing view. The counter
    // moves only after the split succeeds.
    const PaneId new_pane = a.next_pane_id;
    if (!a.layout.split(a.focused, direction, new_pane, std::string()))
        return std::nullopt;
    a.next_pane_id = new_pane + 1;
    a.focused = new_pane;
    return a;
}

std::optional<PaneArrangement> close_pane(PaneArrangement a, PaneId pane) {
    auto focus = a.layout.close(pane);
    if (!focus)
        return std::nullopt;
    a.focused = *focus;
    return a;
}

PaneId next_focus(const pane_grid::PaneNode& layout, PaneId focused) {
    const auto ids = layout.all_pane_ids();
    if (ids.size() < 2)
        return focused;
    auto it = std::find(ids.begin(), ids.end(), focused);
    // A focus that is not in the tree moves to the second pane.
    if (it == ids.end())
        return ids[1];
    // The index wraps: with ids {1, 4, 7} and the focus on 7, the index is (2 + 1) % 3 = 0, which
    // gives pane 1.
    return ids[static_cast<std::size_t>(it - ids.begin() + 1) % ids.size()];
}

std::optional<PaneShortcut> pane_shortcut_for(std::string_view key, bool primary, bool shift) {
    if (!primary)
        return std::nullopt;
    // With Shift held the key may arrive as "D", so both cases map here.
    if (key == "d" || key == "D")
        return shift ? PaneShortcut::SplitDown : PaneShortcut::SplitRight;
    if (key == "w" || key == "W")
        return PaneShortcut::ClosePane;
    if (key == "Tab")
        return PaneShortcut::FocusNext;
    return std::nullopt;
}

}  // namespace telmor::pages
