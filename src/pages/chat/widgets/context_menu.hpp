#pragma once

#include <string>

#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::pages {

struct ContextMenuProps {
    std::string session_id;
    ui::Signal<bool> menu_open;
    ui::Signal<double> menu_x;
    ui::Signal<double> menu_y;
    ui::Signal<std::string> menu_text;
    friend bool operator==(const ContextMenuProps&, const ContextMenuProps&) = default;
};

// The message menu the timeline opens: copy the message, copy it as Markdown, copy the chat id.
// Texts reach the clipboard as string literals, so any text copies exactly.
ui::Element ContextMenu(const ContextMenuProps& props);

}  // namespace telmor::pages
