#pragma once

#include <optional>

#include "base/runtime/task.hpp"
#include "ui/page.hpp"
#include "ui/signal.hpp"

namespace telmor::pages {

// Keeps a chat pane's timeline at its newest content while the user is at the bottom, and
// raises the new-content state instead when the user has scrolled up. Created by the pane,
// shared by its timeline, pill and composer; copies share the same signals.
struct ScrollController {
    ui::Signal<std::optional<ui::ElementHandle>> element;  // the timeline's scroll container
    ui::Signal<bool> at_bottom;                            // within 200 px of the end
    ui::Signal<bool> new_content_below;                    // the pill shows
    ui::Signal<bool> revealed;                             // scrolled into place: may be shown

    // Signals of the running component (call it like a hook).
    static ScrollController use();

    friend bool operator==(const ScrollController&, const ScrollController&) = default;
};

// How close to the end still counts as at the bottom.
inline constexpr double kBottomSlackPx = 200.0;

// Whether a container scrolled to `scroll_top` shows its end (within the slack).
bool is_at_bottom(double scroll_top, double client_height, double scroll_height);

// Each operation starts a UI task of the running component where it has to talk to the page.
void on_new_content(ScrollController scroll);
void scroll_to_bottom(ScrollController scroll);
void scroll_instant_then_reveal(ScrollController scroll);
void on_scroll(ScrollController scroll);

// The tasks behind the operations, for callers that own their own tasks.
rt::Task<void> reveal_task(ScrollController scroll);
rt::Task<void> scroll_end_task(ScrollController scroll, bool smooth);
rt::Task<void> on_scroll_task(ScrollController scroll);

}  // namespace telmor::pages
