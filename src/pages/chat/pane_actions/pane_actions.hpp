#pragma once

#include <optional>
#include <string_view>

#include "pane_grid/pane_node.hpp"

// The chat page's pane operations as pure edits of the layout, the focus and the id counter.
namespace telmor::pages {

struct PaneArrangement {
    pane_grid::PaneNode layout;
    pane_grid::PaneId focused = 1;
    pane_grid::PaneId next_pane_id = 2;
    friend bool operator==(const PaneArrangement&, const PaneArrangement&) = default;
};

// Splits the focused pane, giving the new (empty) pane the next id and the focus. Nothing when
// the focused pane is not in the tree: no pane appears, so neither the focus nor the counter
// moves.
std::optional<PaneArrangement> split_focused(PaneArrangement arrangement,
                                             pane_grid::SplitDirection direction);

// Closes `pane`; the focus goes to the leading pane of its sibling. Nothing when it is the
// last pane or not in the tree.
std::optional<PaneArrangement> close_pane(PaneArrangement arrangement, pane_grid::PaneId pane);

// The pane after the focused one, in order, the first after the last; the second pane when the
// focused one is not in the tree; the focused one itself with fewer than two panes.
pane_grid::PaneId next_focus(const pane_grid::PaneNode& layout, pane_grid::PaneId focused);

enum class PaneShortcut { SplitRight, SplitDown, ClosePane, FocusNext };

// The pane shortcut of a key press, if any: the primary modifier with "d" (Shift: downwards),
// "w" or Tab. Letters match whether or not Shift changed their case.
std::optional<PaneShortcut> pane_shortcut_for(std::string_view key, bool primary, bool shift);

}  // namespace telmor::pages
