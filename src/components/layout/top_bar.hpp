#pragma once

#include "ui/element.hpp"

namespace telmor::components {

// The active project's initial and name; a click shows the landing view in the focused pane.
ui::Element ProjectSelector();

// The profile button with its dropdown: settings, sign-in, sign-out.
ui::Element UserMenu();

// The bar along the top of the shell (drag to move the window, double-click to maximise).
ui::Element top_bar();

}  // namespace telmor::components
