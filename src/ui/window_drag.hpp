#pragma once

#include <functional>

#include "ui/event.hpp"
#include "ui/page.hpp"

namespace telmor::ui {

// True for a press that should move the window: the primary button, on the drag area itself.
// A press on anything inside the area (a card, a field, a button) belongs to that element; once
// the window takes the pointer for a move, the release never reaches the page.
bool is_window_drag_press(const Event& e);

// The mouse-down listener of a window drag area.
std::function<void(Event&)> window_drag_area(Page page);

// The double-click listener of such an area: maximise or restore, for clicks on the area itself.
std::function<void(Event&)> window_maximize_area(Page page);

}  // namespace telmor::ui
