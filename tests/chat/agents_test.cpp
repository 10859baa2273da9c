/*
 * Tests the lookups that turn a model text into an agent's display name, color, one-letter icon
 * and optional icon asset. It also checks that each row of AGENT_OPTIONS maps back to its own name
 * and letter.
 */
#include "chat/agents.hpp"

#include <gtest/gtest.h>

namespace telmor::chat {
namespace {

// Rules are tried in order and the first match decides for all four lookups together. Matching is
// case-sensitive, and an unmatched or empty text gets the generic "Agent" row with no asset.
TEST(AgentTableTest, ModelTextsMapByFirstMatchingRule) {
    struct Case {
        std::string_view model;
        std::string_view name, color, letter;
        std::optional<IconAsset> icon;
    };
    const Case cases[] = {
        {"claude-sonnet-4-20250514", "Claude Code", "#a78bfa", "C", ICON_CLAUDE},
        {"anthropic/x", "Claude Code", "#a78bfa", "C", ICON_CLAUDE},
        {"gpt-5.3-codex", "Codex", "#10A37F", "O", ICON_CODEX},
        {"gpt-4o", "Codex", "#10A37F", "O", ICON_CODEX},
        {"codex-claude", "Claude Code", "#a78bfa", "C", ICON_CLAUDE},  // first rule wins
        {"gemini-2.5-pro", "Gemini CLI", "#4285F4", "G", ICON_GEMINI},
        {"aider", "Aider", "#14B8A6", "A", ICON_AIDER},
        {"CLAUDE", "Agent", "#737373", "?", std::nullopt},  // case-sensitive
        {"", "Agent", "#737373", "?", std::nullopt},
    };
    // SCOPED_TRACE labels any failure with the model text of its row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(agent_name_for_model(c.model), c.name);
        EXPECT_EQ(agent_color_for_model(c.model), c.color);
        EXPECT_EQ(agent_icon_char_for_model(c.model), c.letter);
        EXPECT_EQ(agent_icon_asset_for_model(c.model), c.icon);
    }
}

// Fails if an offered model's text is caught by an earlier rule that belongs to another row.
TEST(AgentTableTest, EveryOfferedModelMapsBackToItsOwnRow) {
    for (const auto& option : AGENT_OPTIONS) {
        SCOPED_TRACE(option.id);
        EXPECT_EQ(agent_name_for_model(option.model), option.name);
        EXPECT_EQ(agent_icon_char_for_model(option.model), option.icon);
    }
}

}  // namespace
}  // namespace telmor::chat
