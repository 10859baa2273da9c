#pragma once

#include <string>

#include "pages/chat/timeline/scroll_controller.hpp"
#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::pages {

struct MessageListProps {
    std::string session_id;
    ScrollController scroll;
    // The chat pane's message menu.
    ui::Signal<double> menu_x;
    ui::Signal<double> menu_y;
    ui::Signal<std::string> menu_text;
    ui::Signal<bool> menu_open;
    friend bool operator==(const MessageListProps&, const MessageListProps&) = default;
};

// The timeline of one session. Only the items around the view are in the page; the others are
// represented by two spacers whose heights come from measuring the items while they were shown
// (estimated before that), so a session of thousands of messages costs what a few screens do.
ui::Element MessageList(const MessageListProps& props);

}  // namespace telmor::pages
