#pragma once

#include "pane_grid/pane_node.hpp"
#include "ui/element.hpp"

// Stand-in for the landing view of an empty pane, which has an issue of its own and replaces
// this file when it lands.
namespace telmor::pages {

struct EmptyPaneProps {
    pane_grid::PaneId pane_id = 0;
    friend bool operator==(const EmptyPaneProps&, const EmptyPaneProps&) = default;
};

ui::Element EmptyPane(const EmptyPaneProps& props);

}  // namespace telmor::pages
