#pragma once

#include "ui/element.hpp"

namespace telmor::pages {

// Shown over a chat pane while files are dragged onto it.
ui::Element DropOverlay();

}  // namespace telmor::pages
