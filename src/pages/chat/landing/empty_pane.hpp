#pragma once

#include "pane_grid/pane_node.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

struct EmptyPaneProps {
    pane_grid::PaneId pane_id = 0;
    friend bool operator==(const EmptyPaneProps&, const EmptyPaneProps&) = default;
};

// The landing view of a pane without a session: the active project's records (overview, trees,
// lists, detail) and the composer that starts a session in this pane.
ui::Element EmptyPane(const EmptyPaneProps& props);

}  // namespace telmor::pages
