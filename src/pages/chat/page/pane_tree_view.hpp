#pragma once

#include <string>

#include "pane_grid/pane_node.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

struct PaneTreeViewProps {
    pane_grid::PaneNode node;  // the subtree to draw
    pane_grid::PaneId focused_pane = 0;
    // Where the subtree sits in the whole tree ('1' first child, '2' second): names its split.
    std::string path;
    friend bool operator==(const PaneTreeViewProps&, const PaneTreeViewProps&) = default;
};

// A split as a flex container of its two children around a draggable divider; a leaf as a pane
// (focus on click, a close button while there are two or more panes) holding its session view.
ui::Element PaneTreeView(const PaneTreeViewProps& props);

// The flex basis of a split's child: its share in percent, in the shortest form of a 32-bit
// float ("calc(50% - 1px)").
std::string split_share(float share);

}  // namespace telmor::pages
