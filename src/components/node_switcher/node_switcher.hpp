#pragma once

#include "ui/element.hpp"

namespace telmor::components {

// The status bar's badge of the node the client talks to, with a popover to switch, rename,
// remove, probe and add nodes.
ui::Element NodeSwitcher();

}  // namespace telmor::components
