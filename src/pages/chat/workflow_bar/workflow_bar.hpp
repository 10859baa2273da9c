#pragma once

#include <optional>
#include <string>

#include "chat/agents.hpp"
#include "chat/workflow_context.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

struct WorkflowBarProps {
    chat::WorkflowContext context;
    std::string agent_name;
    std::string agent_icon;
    std::optional<chat::IconAsset> agent_logo;
    std::string agent_color;
    bool connected = false;
    bool streaming = false;
    friend bool operator==(const WorkflowBarProps&, const WorkflowBarProps&) = default;
};

// The colour of the workflow's phase dot.
std::string_view phase_color(const chat::WorkflowContext& context);

// The bar above a chat pane: the workflow's position when one is active, the session's agent
// with the connection state, the remote node and the generating marker.
ui::Element WorkflowBar(const WorkflowBarProps& props);

}  // namespace telmor::pages
