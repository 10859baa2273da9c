#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "util/markdown_stream.hpp"

namespace telmor::pages {

struct UserMessageItem {
    std::string html;  // "" when the message is only attachments
    std::string text;  // what copy and the context menu use
    std::vector<std::string> attachments;
    bool waiting = false;  // queued behind the running turn, not sent yet
    friend bool operator==(const UserMessageItem&, const UserMessageItem&) = default;
};

struct AgentTextItem {
    util::MarkdownBlocks html;  // kept in blocks, so a streamed chunk changes only the last
    std::string text;
    std::string model;
    std::optional<std::string> label;  // replaces the model's agent name
    std::optional<std::string> thread_id;
    friend bool operator==(const AgentTextItem&, const AgentTextItem&) = default;
};

struct TaskCardItem {
    std::string id;  // the message id
    std::string description;
    std::string status;  // "running", "failed" or "completed"
    std::string agent_label;
    friend bool operator==(const TaskCardItem&, const TaskCardItem&) = default;
};

struct ToolCardItem {
    std::string status_class;
    std::string status_icon;
    std::string intent_icon;
    std::string description;
    std::string duration;  // "" when unknown
    std::string input;     // indented JSON when it parses
    std::string result;
    std::string rich_html;
    bool show_result = false;
    bool show_input = false;
    bool open_by_default = false;
    friend bool operator==(const ToolCardItem&, const ToolCardItem&) = default;
};

// One item of the timeline.
using RenderedSegment = std::variant<UserMessageItem, AgentTextItem, TaskCardItem, ToolCardItem>;

}  // namespace telmor::pages
