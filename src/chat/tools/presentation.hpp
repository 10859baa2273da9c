#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telmor::chat {

// How the timeline treats a tool call: a card, a card that never starts open, or nothing.
enum class ToolVisibility : std::uint8_t { Shown = 0, Secondary = 1, Hidden = 2 };

// "shell: ls" -> "shell"; "server__tool" -> "tool"; anything else unchanged.
std::string_view short_tool_name(std::string_view name);
// The display label of a short name, or the short name itself.
std::string_view human_tool_name(std::string_view short_name);
ToolVisibility tool_visibility(std::string_view short_name,
                               const std::optional<std::string>& input);
// The visibility of a generic "execute_action" call, by the action it runs.
ToolVisibility classify_action(const std::optional<std::string>& input);
// One line shown beside the tool's name: its path, query, command... ("" when none).
std::string tool_call_detail(const std::optional<std::string>& input);

struct ToolIntent {
    std::string intent;
    std::string note;
    friend bool operator==(const ToolIntent&, const ToolIntent&) = default;
};
ToolIntent extract_intent(const std::optional<std::string>& input);
// The symbol of an intent, "" for intents without one.
std::string_view intent_icon(std::string_view intent);

}  // namespace telmor::chat
