/*
 * Maps a session's model text to an agent's name, colour, badge letter and icon through one static
 * rule table, and finds a listed session's model by id. The returned views point into static
 * tables and stay valid for the program's life.
 */
#include "chat/agents.hpp"

#include <array>

namespace telmor::chat {
namespace {

struct AgentRule {
    std::array<std::string_view, 2> substrings;  // an empty entry is unused
    std::string_view name;
    std::string_view color;
    std::string_view letter;
    std::optional<IconAsset> icon;
};

// The first rule whose substring the model contains wins; the last entry is the fallback.
const AgentRule& rule_for(std::string_view model) {
    // Order settles overlaps: a model containing both "gpt" and "gemini" is named Codex because
    // that rule comes first.
    static const AgentRule rules[] = {
        {{"claude", "anthropic"}, "Claude Code", "#a78bfa", "C", ICON_CLAUDE},
        {{"codex", "gpt"}, "Codex", "#10A37F", "O", ICON_CODEX},
        {{"gemini", ""}, "Gemini CLI", "#4285F4", "G", ICON_GEMINI},
        {{"aider", ""}, "Aider", "#14B8A6", "A", ICON_AIDER},
    };
    static const AgentRule fallback{{"", ""}, "Agent", "#737373", "?", std::nullopt};
    for (const auto& rule : rules) {
        for (auto sub : rule.substrings) {
            // Empty entries are skipped because finding an empty view succeeds at 0 in every
            // model, even an empty one.
            if (!sub.empty() && model.find(sub) != std::string_view::npos)
                return rule;
        }
    }
    return fallback;
}

}  // namespace

std::string_view agent_name_for_model(std::string_view model) {
    return rule_for(model).name;
}
std::string_view agent_color_for_model(std::string_view model) {
    return rule_for(model).color;
}
std::string_view agent_icon_char_for_model(std::string_view model) {
    return rule_for(model).letter;
}
std::optional<IconAsset> agent_icon_asset_for_model(std::string_view model) {
    return rule_for(model).icon;
}

std::string session_model(const std::vector<api::ChatSession>& sessions,
                          std::string_view session_id) {
    // Linear search; with duplicate ids the first listed session wins.
    for (const auto& s : sessions) {
        if (s.id == session_id)
            return s.agent_model;
    }
    return {};
}

}  // namespace telmor::chat
