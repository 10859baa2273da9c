#pragma once

#include "ui/element.hpp"

namespace telmor::components {

// The tabbed, resizable panel beside the routed page: the tab strip, the active tab's view, the
// close buttons and the resize handle. It reads ContextPanelState (provide_context_panel) and
// never opens tabs itself.
ui::Element ContextPanel();

}  // namespace telmor::components
