#include "pages/chat/timeline/scroll_controller.hpp"

#include <chrono>

#include "base/runtime/timers.hpp"
#include "ui/hooks.hpp"

namespace telmor::pages {

using namespace std::chrono_literals;

namespace {
// Bringing the container itself into view would not move its content: the end is reached by
// scrolling the container past its height, which the page clamps to the last line.
constexpr double kPastTheEnd = 1e12;
}  // namespace

ScrollController ScrollController::use() {
    return ScrollController{ui::use_signal(std::optional<ui::ElementHandle>{}),
                            ui::use_signal(true), ui::use_signal(false), ui::use_signal(false)};
}

bool is_at_bottom(double scroll_top, double client_height, double scroll_height) {
    return scroll_top + client_height >= scroll_height - kBottomSlackPx;
}

rt::Task<void> scroll_end_task(ScrollController scroll, bool smooth) {
    const auto element = scroll.element.peek();
    if (!element)
        co_return;
    co_await element->scroll_to(kPastTheEnd, 0, smooth);
}

rt::Task<void> reveal_task(ScrollController scroll) {
    // The element mounts in the same commit as a rule: a short wait covers a slow first render.
    for (int check = 1; !scroll.element.peek(); ++check) {
        if (check == 26) {
            scroll.revealed.set(true);
            co_return;
        }
        co_await rt::sleep_for(20ms);
    }
    // Twice, because images and fonts that load meanwhile move the end.
    co_await rt::sleep_for(50ms);
    co_await scroll_end_task(scroll, false);
    co_await rt::sleep_for(80ms);
    co_await scroll_end_task(scroll, false);
    scroll.revealed.set(true);
}

rt::Task<void> on_scroll_task(ScrollController scroll) {
    const auto element = scroll.element.peek();
    if (!element)
        co_return;
    auto answer = co_await element->measure();
    if (!answer.ok)
        co_return;
    const auto geometry = ui::ElementGeometry::from_json(answer.value);
    if (!geometry)
        co_return;
    const bool bottom =
        is_at_bottom(geometry->scroll_top, geometry->client_height, geometry->scroll_height);
    scroll.at_bottom.set(bottom);
    if (bottom)
        scroll.new_content_below.set(false);
}

void on_new_content(ScrollController scroll) {
    if (scroll.at_bottom.peek()) {
        ui::spawn([scroll] { return scroll_end_task(scroll, true); });
    } else {
        scroll.new_content_below.set(true);
    }
}

void scroll_to_bottom(ScrollController scroll) {
    scroll.at_bottom.set(true);
    scroll.new_content_below.set(false);
    ui::spawn([scroll] { return scroll_end_task(scroll, true); });
}

void scroll_instant_then_reveal(ScrollController scroll) {
    scroll.revealed.set(false);
    scroll.at_bottom.set(true);
    ui::spawn([scroll] { return reveal_task(scroll); });
}

void on_scroll(ScrollController scroll) {
    ui::spawn([scroll] { return on_scroll_task(scroll); });
}

}  // namespace telmor::pages
