#pragma once

#include "ui/element.hpp"

namespace telmor::pages {

// The page of "/chat": the sidebar beside the panes (or an overlay page), and the pane
// shortcuts: the primary modifier with D (Shift: downwards) splits, W closes, Tab cycles.
ui::Element ChatPage();

}  // namespace telmor::pages
