// The pane operations and shortcut keys as values.
#include "pages/chat/pane_actions/pane_actions.hpp"

#include <gtest/gtest.h>

namespace telmor::pages {
namespace {

using pane_grid::PaneId;
using pane_grid::PaneNode;
using pane_grid::SplitDirection;

// A pane with no session.
PaneNode leaf(PaneId id) {
    return PaneNode::leaf(id);
}

// Nothing matches without the primary modifier. With it, shift picks a down split whatever the
// letter's case, "w" and "W" close, Tab moves focus, and other or multi-character keys give
// nothing.
TEST(PaneShortcutTest, KeysWithThePrimaryModifier) {
    struct Case {
        const char* key;
        bool primary;
        bool shift;
        std::optional<PaneShortcut> expected;
    };
    const std::vector<Case> cases = {
        {"d", true, false, PaneShortcut::SplitRight},
        // Shift turns the letter upper case: it must still split, downwards.
        {"D", true, true, PaneShortcut::SplitDown},
        {"d", true, true, PaneShortcut::SplitDown},
        {"w", true, false, PaneShortcut::ClosePane},
        {"W", true, true, PaneShortcut::ClosePane},
        {"Tab", true, false, PaneShortcut::FocusNext},
        {"d", false, false, std::nullopt},
        {"Tab", false, false, std::nullopt},
        {"x", true, false, std::nullopt},
        {"dd", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.primary ? " primary" : "") +
                     (c.shift ? " shift" : ""));
        EXPECT_EQ(pane_shortcut_for(c.key, c.primary, c.shift), c.expected);
    }
}

// A default arrangement is pane 1 alone with next id 2. Splitting puts the new pane 2 second,
// focuses it and advances the counter to 3.
TEST(PaneActionsTest, SplitFocusesTheNewPaneAndAdvancesTheCounter) {
    auto split = split_focused(PaneArrangement{}, SplitDirection::Column);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->layout, PaneNode::split_of(leaf(1), leaf(2), SplitDirection::Column));
    EXPECT_EQ(split->focused, 2u);
    EXPECT_EQ(split->next_pane_id, 3u);
}

// The failed split returns nullopt, so the caller keeps focus 7 and counter 5.
TEST(PaneActionsTest, ASplitThatDidNotHappenMovesNothing) {
    // The focused pane is not in the tree (it was closed elsewhere meanwhile).
    PaneArrangement start{PaneNode(), 7, 5};
    EXPECT_EQ(split_focused(start, SplitDirection::Row), std::nullopt);
}

// Closing pane 1 of Column(1, Row(3,2)) lifts the sibling subtree into the root. Focus moves to
// that subtree's leading pane 3 even though 2 was focused, and the counter is unchanged. Closing
// the only pane, or an id not in the tree, returns nullopt.
TEST(PaneActionsTest, CloseFocusesTheSiblingsLeadingPane) {
    PaneArrangement start{
        PaneNode::split_of(leaf(1), PaneNode::split_of(leaf(3), leaf(2), SplitDirection::Row),
                           SplitDirection::Column),
        2, 4};
    auto closed = close_pane(start, 1);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->focused, 3u);
    EXPECT_EQ(closed->next_pane_id, 4u);
    EXPECT_EQ(closed->layout.all_pane_ids(), (std::vector<PaneId>{3, 2}));

    EXPECT_EQ(close_pane(PaneArrangement{}, 1), std::nullopt);
    EXPECT_EQ(close_pane(start, 9), std::nullopt);
}

TEST(PaneActionsTest, NextFocusCyclesInOrder) {
    const PaneNode three = PaneNode::split_of(
        PaneNode::split_of(leaf(1), leaf(3), SplitDirection::Column), leaf(2), SplitDirection::Row);
    struct Case {
        const char* name;
        PaneNode layout;
        PaneId focused;
        PaneId expected;
    };
    // The tree order is 1, 3, 2. A focus outside the tree lands on the second pane in order, and a
    // single pane keeps its own focus.
    const std::vector<Case> cases = {
        {"the last wraps to the first", three, 2, 1},
        {"the first goes to the second in order", three, 1, 3},
        {"a focus outside the tree goes to the second pane", three, 8, 3},
        {"a single pane keeps the focus", PaneNode(), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_focus(c.layout, c.focused), c.expected);
    }
}

}  // namespace
}  // namespace telmor::pages
