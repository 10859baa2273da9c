/*
 * Turns mouse events on a window drag area into page window actions, only for primary-button
 * presses aimed at the area itself.
 */
#include "ui/window_drag.hpp"

namespace telmor::ui {

namespace {
constexpr int kPrimaryButton = 0;
}

bool is_window_drag_press(const Event& e) {
    // Target equal to current_target means the press hit the element owning the listener, not a
    // descendant.
    return e.target() == e.current_target() && e.button() == kPrimaryButton;
}

std::function<void(Event&)> window_drag_area(Page page) {
    return [page](Event& e) {
        if (is_window_drag_press(e))
            page.start_window_drag();
    };
}

std::function<void(Event&)> window_maximize_area(Page page) {
    return [page](Event& e) {
        if (is_window_drag_press(e))
            page.toggle_maximized();
    };
}

}  // namespace telmor::ui
