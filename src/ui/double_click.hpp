#pragma once

#include <chrono>

// The desktop's double-click interval, for views that must tell a click from the first click of
// a double-click. The window sets it from the desktop's settings when it opens; UI thread only.
namespace telmor::ui {

inline constexpr std::chrono::milliseconds kDefaultDoubleClickInterval{400};

// The longest pause between the two clicks of a double-click (the default until set).
std::chrono::milliseconds double_click_interval();
void set_double_click_interval(std::chrono::milliseconds interval);

}  // namespace telmor::ui
