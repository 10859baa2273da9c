#pragma once

#include <string>
#include <string_view>

#include "pane_grid/pane_node.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

struct SessionPaneProps {
    std::string session_id;
    pane_grid::PaneId pane_id = 0;
    bool focused = false;
    friend bool operator==(const SessionPaneProps&, const SessionPaneProps&) = default;
};

enum class PaneKind { Landing, Shell, Chat };
// The empty text is the landing view, a text beginning with "shell-" a shell, anything else a
// chat session.
PaneKind pane_kind(std::string_view session_id);

// What a pane shows for its session text.
ui::Element SessionPane(const SessionPaneProps& props);

}  // namespace telmor::pages
