/*
 * Checks decide_row_pointer, the rule that turns a pointer event on a switcher row, together with
 * the row's situation, into an action. A row whose name can be edited holds its click until the
 * double-click interval is over. It then switches, or only closes for the node in use, unless a
 * rename began or the popover closed meanwhile. The Local row takes no rename and acts on its
 * click at once.
 */
#include "components/node_switcher/row_click.hpp"

#include <gtest/gtest.h>

namespace telmor::components::node_switcher {
namespace {

TEST(RowPointer, AClickSwitchesOnlyOnceNoDoubleClickCanFollow) {
    using P = RowPointer;
    using A = RowAction;
    // renamable, renaming, current, popover open
    const RowSituation node{true, false, false, true};
    const RowSituation current_node{true, false, true, true};
    const RowSituation node_while_renaming{true, true, false, true};
    // The Local rows are built with renamable set to false.
    const RowSituation local{false, false, false, true};
    const RowSituation current_local{false, false, true, true};
    const RowSituation local_while_renaming{false, true, false, true};
    // The popover closed before the interval ended.
    const RowSituation closed{true, false, false, false};
    const RowSituation current_closed{true, false, true, false};
    const struct {
        const char* name;
        RowPointer pointer;
        RowSituation row;
        RowAction expected;
    } cases[] = {
        {"a node row's click waits", P::Click, node, A::WaitForDoubleClick},
        {"so does the current node's", P::Click, current_node, A::WaitForDoubleClick},
        {"then another node is switched to", P::IntervalOver, node, A::Switch},
        {"the node in use keeps its connection", P::IntervalOver, current_node, A::Close},
        {"a double-click on the name renames", P::NameDoubleClick, node, A::Rename},
        {"also the current node's", P::NameDoubleClick, current_node, A::Rename},
        {"a click while renaming does nothing", P::Click, node_while_renaming, A::Nothing},
        {"a rename begun meanwhile wins", P::IntervalOver, node_while_renaming, A::Nothing},
        {"a popover closed meanwhile stays closed", P::IntervalOver, closed, A::Nothing},
        {"even for the current node", P::IntervalOver, current_closed, A::Nothing},
        {"the Local row has no name to edit: at once", P::Click, local, A::Switch},
        {"Local in use keeps its connection", P::Click, current_local, A::Close},
        {"Local switches while a rename is open", P::Click, local_while_renaming, A::Switch},
        {"Local's name takes no double-click", P::NameDoubleClick, local, A::Nothing},
    };
    // The rule runs with no page or timer, so this table alone fixes each outcome.
    for (const auto& c : cases)
        EXPECT_EQ(decide_row_pointer(c.pointer, c.row), c.expected) << c.name;
}

}  // namespace
}  // namespace telmor::components::node_switcher
