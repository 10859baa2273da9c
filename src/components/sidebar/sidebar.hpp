#pragma once

#include "ui/element.hpp"

namespace telmor::components {

// The column beside the chat panes: the mode switch, new chat, collapse, the worktree toggle,
// and the chat list, file explorer or git panel. Reads the three chat contexts; no properties.
ui::Element Sidebar();

// The row of mode buttons in the sidebar's header ("Files" and "Git" for developers only).
ui::Element Nav();

}  // namespace telmor::components
