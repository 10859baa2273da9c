#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"

namespace telmor::chat {

// One agent offered for a new session.
struct AgentOption {
    std::string_view id;
    std::string_view name;
    std::string_view description;
    std::string_view model;  // given to "chat.sessions.create"
    std::string_view icon;   // badge letter
    std::string_view color;  // badge colour
};

inline constexpr std::array<AgentOption, 4> AGENT_OPTIONS = {{
    {"claude", "Claude Code", "Anthropic · Full-stack coding agent", "claude-sonnet-4-20250514",
     "C", "#D97757"},
    {"codex", "Codex", "OpenAI · Autonomous coding agent", "gpt-5.3-codex", "O", "#10A37F"},
    {"gemini", "Gemini CLI", "Google · Multimodal coding agent", "gemini-2.5-pro", "G", "#4285F4"},
    {"aider", "Aider", "Open source · Pair programming", "aider", "A", "#14B8A6"},
}};

// An icon shipped beside the executable, by its path relative to the bundle.
struct IconAsset {
    std::string_view path;
    friend bool operator==(const IconAsset&, const IconAsset&) = default;
};

inline constexpr IconAsset ICON_CLAUDE{"assets/icons/claude-code.svg"};
inline constexpr IconAsset ICON_CODEX{"assets/icons/codex.svg"};
inline constexpr IconAsset ICON_GEMINI{"assets/icons/gemini.svg"};
inline constexpr IconAsset ICON_AIDER{"assets/icons/aider.svg"};

// The model of the listed session `session_id`; empty when the session is not listed.
std::string session_model(const std::vector<api::ChatSession>& sessions,
                          std::string_view session_id);

// Derived from a session's model text by case-sensitive substring rules; never fail.
std::string_view agent_name_for_model(std::string_view model);
std::string_view agent_color_for_model(std::string_view model);
std::string_view agent_icon_char_for_model(std::string_view model);
std::optional<IconAsset> agent_icon_asset_for_model(std::string_view model);

}  // namespace telmor::chat
