#pragma once

#include "pane_grid/pane_node.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

struct ShellPaneProps {
    pane_grid::PaneId pane_id = 0;
    friend bool operator==(const ShellPaneProps&, const ShellPaneProps&) = default;
};

// A pane running a shell: starts the pane's shell (once per pane), shows its screen and writes
// the keys typed into it. The pane shortcuts are left to the page, not written to the shell.
ui::Element ShellPane(const ShellPaneProps& props);

}  // namespace telmor::pages
