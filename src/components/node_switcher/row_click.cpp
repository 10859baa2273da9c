#include "components/node_switcher/row_click.hpp"

namespace telmor::components::node_switcher {

namespace {

// A chosen node: one already in use keeps its connection.
RowAction choose(const RowSituation& row) {
    return row.current ? RowAction::Close : RowAction::Switch;
}

}  // namespace

RowAction decide_row_pointer(RowPointer pointer, const RowSituation& row) {
    switch (pointer) {
        case RowPointer::Click:
            if (!row.renamable)
                return choose(row);  // nothing to wait for
            if (row.renaming)
                return RowAction::Nothing;  // a click into or beside the open input
            return RowAction::WaitForDoubleClick;
        case RowPointer::NameDoubleClick:
            return row.renamable ? RowAction::Rename : RowAction::Nothing;
        case RowPointer::IntervalOver:
            // Closed meanwhile (by the badge or the overlay), or a rename began: the click is moot.
            if (!row.popover_open || row.renaming)
                return RowAction::Nothing;
            return choose(row);
    }
    return RowAction::Nothing;
}

}  // namespace telmor::components::node_switcher
