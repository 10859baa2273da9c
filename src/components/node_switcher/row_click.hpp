#pragma once

// What the pointer does on a row of the node popover. A row's name takes a double-click (to
// rename the node), so a plain click on a renamable row switches only once the double-click
// interval has passed without a second click on the name.
namespace telmor::components::node_switcher {

enum class RowPointer {
    Click,            // a click anywhere on the row (each click of a double-click too)
    NameDoubleClick,  // a double-click on the row's name
    IntervalOver,     // the double-click interval after the row's last click has passed
};

struct RowSituation {
    bool renamable = false;     // node rows are; the fixed Local row is not
    bool renaming = false;      // some row's rename input is open
    bool current = false;       // the row's node is the one the client talks to
    bool popover_open = false;  // the popover is still shown
};

enum class RowAction {
    Nothing,
    WaitForDoubleClick,  // (re)start the interval; a pending switch of another row is dropped
    Switch,              // switch the client to the row's node and close the popover
    Close,               // the node is already in use: close the popover, keep the connection
    Rename,              // drop the pending switch and open the rename input
};

RowAction decide_row_pointer(RowPointer pointer, const RowSituation& row);

}  // namespace telmor::components::node_switcher
