#pragma once

#include <string>

#include "pane_grid/pane_node.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

struct ChatPaneProps {
    std::string session_id;
    pane_grid::PaneId pane_id = 0;
    bool focused = false;
    friend bool operator==(const ChatPaneProps&, const ChatPaneProps&) = default;
};

// One chat session in a pane: workflow bar, timeline, pill, banners, message menu, composer.
// Escape stops the session's running turn; files dropped on it (their paths handed over by
// the window, in the drop event's "files") become attachments for the next message.
ui::Element ChatPane(const ChatPaneProps& props);

}  // namespace telmor::pages
