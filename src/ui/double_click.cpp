/*
 * Keeps the double-click interval in one variable at namespace scope, starting at the 400 ms
 * default; the setter stores whatever value it is given.
 */
#include "ui/double_click.hpp"

namespace telmor::ui {
namespace {

std::chrono::milliseconds interval = kDefaultDoubleClickInterval;

}  // namespace

std::chrono::milliseconds double_click_interval() {
    return interval;
}

void set_double_click_interval(std::chrono::milliseconds value) {
    interval = value;
}

}  // namespace telmor::ui
