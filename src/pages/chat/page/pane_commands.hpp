#pragma once

#include "chat/state/contexts.hpp"
#include "pages/chat/pane_actions/pane_actions.hpp"

// The pane operations applied to the shared state: the pane context's signals and the chat
// store's active session, which follows the focused pane.
namespace telmor::pages {

struct PaneState {
    chat::PaneContext panes;
    chat::ChatStore store;
};

// Focuses `pane` and makes its session the active one.
void focus_pane(const PaneState& state, pane_grid::PaneId pane);
// Closes `pane` and forgets its shell; false when nothing was closed (nothing changes then).
bool remove_pane(const PaneState& state, pane_grid::PaneId pane);
// Runs a pane shortcut (after the caller suppressed the key's default action).
void run_pane_shortcut(const PaneState& state, PaneShortcut shortcut);

}  // namespace telmor::pages
