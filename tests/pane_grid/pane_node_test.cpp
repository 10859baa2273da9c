/*
 * Tests the pane tree: leaves carry a pane id and a session name, splits carry a direction, a
 * ratio and two children. describe prints any tree as one line, so each expectation compares a
 * string, and small builders compose the trees under test. three_panes uses the distinct ratios
 * 0.7 and 0.3, so an expectation shows which split an operation changed. The tests cover
 * splitting, closing and the pane it focuses, clamped ratio updates, session lookup in
 * left-to-right order, and copies that compare and change by value.
 */
#include "pane_grid/pane_node.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace telmor::pane_grid {
namespace {

// Writes a tree compactly: a leaf as its id (and ":session" when not empty), a split as
// "row(ratio first second)" or "col(...)".
std::string describe(const PaneNode& node) {
    // Ratios print with the stream's default six significant digits, so 0.7f shows as 0.7;
    // three_panes prints as row(0.7 1:a col(0.3 2:b 3:c)).
    std::ostringstream out;
    // Held in a std::function so the lambda can call itself for each child.
    std::function<void(const PaneNode&)> walk = [&](const PaneNode& n) {
        if (const auto* leaf = n.as_leaf()) {
            out << leaf->pane_id;
            if (!leaf->session.empty())
                out << ':' << leaf->session;
            return;
        }
        // A node that is not a leaf is taken to be a split.
        const auto* s = n.as_split();
        out << (s->direction == SplitDirection::Row ? "row(" : "col(") << s->ratio << ' ';
        walk(s->first());
        out << ' ';
        walk(s->second());
        out << ')';
    };
    walk(node);
    return out.str();
}

PaneNode leaf(PaneId id, std::string session = {}) {
    return PaneNode::leaf(id, std::move(session));
}
PaneNode row(PaneNode a, PaneNode b, float ratio = 0.5f) {
    return PaneNode::split_of(std::move(a), std::move(b), SplitDirection::Row, ratio);
}
PaneNode col(PaneNode a, PaneNode b, float ratio = 0.5f) {
    return PaneNode::split_of(std::move(a), std::move(b), SplitDirection::Column, ratio);
}

// Pane 1 beside a stack of 2 over 3, with ratios that tell the splits apart.
PaneNode three_panes() {
    // Pane 1 fills the left 0.7 of the row; panes 2 and 3 share the right side as a column split
    // at 0.3.
    return row(leaf(1, "a"), col(leaf(2, "b"), leaf(3, "c"), 0.3f), 0.7f);
}

// The default tree is one pane with id 1 and an empty session, so looking up the empty session
// finds it and an unknown id gives nullptr.
TEST(PaneNodeTest, InitialTreeIsOneEmptyPane) {
    PaneNode tree;
    EXPECT_EQ(tree.pane_count(), 1u);
    EXPECT_EQ(tree.all_pane_ids(), std::vector<PaneId>{1});
    ASSERT_NE(tree.session_for_pane(1), nullptr);
    EXPECT_EQ(*tree.session_for_pane(1), "");
    EXPECT_EQ(tree.pane_for_session(""), std::optional<PaneId>(1));
    EXPECT_EQ(tree.session_for_pane(2), nullptr);
}

// split replaces the leaf with a 0.5 split of the given direction, old pane first and new pane
// second; an unknown pane returns false and leaves the tree unchanged.
TEST(PaneNodeTest, SplitPlacesTheNewPaneAfterTheOldOne) {
    struct Case {
        const char* name;
        std::function<PaneNode()> start;
        PaneId pane;
        SplitDirection direction;
        PaneId new_id;
        std::string session;
        bool ok;
        std::string expected;
        std::vector<PaneId> ids;
    };
    const std::vector<Case> cases = {
        {"row of the initial tree",
         [] { return PaneNode(); },
         1,
         SplitDirection::Row,
         2,
         "",
         true,
         "row(0.5 1 2)",
         {1, 2}},
        {"column inside a row",
         [] { return row(leaf(1), leaf(2)); },
         1,
         SplitDirection::Column,
         3,
         "",
         true,
         "row(0.5 col(0.5 1 3) 2)",
         {1, 3, 2}},
        {"second child keeps the outer ratio",
         three_panes,
         3,
         SplitDirection::Row,
         4,
         "s4",
         true,
         "row(0.7 1:a col(0.3 2:b row(0.5 3:c 4:s4)))",
         {1, 2, 3, 4}},
        {"unknown pane",
         three_panes,
         9,
         SplitDirection::Row,
         4,
         "",
         false,
         "row(0.7 1:a col(0.3 2:b 3:c))",
         {1, 2, 3}},
    };
    // all_pane_ids lists leaves left to right, which is why splitting pane 1 puts 3 between 1 and
    // 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneNode tree = c.start();
        EXPECT_EQ(tree.split(c.pane, c.direction, c.new_id, c.session), c.ok);
        EXPECT_EQ(describe(tree), c.expected);
        EXPECT_EQ(tree.all_pane_ids(), c.ids);
        EXPECT_EQ(tree.pane_count(), c.ids.size());
    }
}

// close replaces the closed leaf's parent split with its sibling and returns the sibling's first
// pane as the focus; the last pane and unknown panes are refused with nullopt.
TEST(PaneNodeTest, CloseReplacesTheSplitBySiblingAndFocusesItsLeadingPane) {
    struct Case {
        const char* name;
        std::function<PaneNode()> start;
        PaneId pane;
        std::optional<PaneId> focus;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"last pane is refused", [] { return PaneNode(); }, 1, std::nullopt, "1"},
        {"unknown pane", three_panes, 7, std::nullopt, "row(0.7 1:a col(0.3 2:b 3:c))"},
        {"first leaf: the subtree becomes the tree", three_panes, 1, 2, "col(0.3 2:b 3:c)"},
        {"inner second leaf keeps the root's ratio", three_panes, 3, 2, "row(0.7 1:a 2:b)"},
        {"inner first leaf", three_panes, 2, 3, "row(0.7 1:a 3:c)"},
        {"sibling subtree focuses its leading pane, not the nearest",
         [] { return row(col(leaf(1), leaf(2)), leaf(3)); }, 3, 1, "col(0.5 1 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneNode tree = c.start();
        EXPECT_EQ(tree.close(c.pane), c.focus);
        EXPECT_EQ(describe(tree), c.expected);
    }
}

// set_ratio_for_first_child finds the outermost split whose first child starts with the pane and
// clamps the ratio into 0.1 to 0.9; NaN is refused.
TEST(PaneNodeTest, RatioIsClampedAndGoesToTheOutermostMatchingSplit) {
    struct Case {
        const char* name;
        std::function<PaneNode()> start;
        PaneId pane;
        float ratio;
        bool ok;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"below the range", three_panes, 1, 0.05f, true, "row(0.1 1:a col(0.3 2:b 3:c))"},
        {"above the range", three_panes, 1, 0.95f, true, "row(0.9 1:a col(0.3 2:b 3:c))"},
        {"inside the range", three_panes, 2, 0.4f, true, "row(0.7 1:a col(0.4 2:b 3:c))"},
        {"a pane that leads no first child", three_panes, 3, 0.4f, false,
         "row(0.7 1:a col(0.3 2:b 3:c))"},
        {"a single pane", [] { return PaneNode(); }, 1, 0.4f, false, "1"},
        {"nested split with the same leading pane: the enclosing one",
         [] { return row(col(leaf(1), leaf(2)), leaf(3)); }, 1, 0.3f, true,
         "row(0.3 col(0.5 1 2) 3)"},
        {"NaN is refused", three_panes, 1, std::nanf(""), false, "row(0.7 1:a col(0.3 2:b 3:c))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneNode tree = c.start();
        EXPECT_EQ(tree.set_ratio_for_first_child(c.pane, c.ratio), c.ok);
        EXPECT_EQ(describe(tree), c.expected);
    }
}

// pane_for_session returns the first matching pane in left-to-right order and matches case
// exactly.
TEST(PaneNodeTest, SessionsAreFoundInOrder) {
    PaneNode tree = row(leaf(1, "s"), col(leaf(2, ""), leaf(3, "s")));
    EXPECT_EQ(tree.pane_for_session("s"), std::optional<PaneId>(1));
    EXPECT_EQ(tree.pane_for_session(""), std::optional<PaneId>(2));
    EXPECT_EQ(tree.pane_for_session("S"), std::nullopt);
    ASSERT_NE(tree.session_for_pane(3), nullptr);
    EXPECT_EQ(*tree.session_for_pane(3), "s");

    // set_session changes only the named pane and returns false, changing nothing, for an unknown
    // id.
    EXPECT_TRUE(tree.set_session(2, "shell-1"));
    EXPECT_EQ(describe(tree), "row(0.5 1:s col(0.5 2:shell-1 3:s))");
    EXPECT_FALSE(tree.set_session(4, "x"));
    EXPECT_EQ(describe(tree), "row(0.5 1:s col(0.5 2:shell-1 3:s))");
}

// Copies and assignments own separate trees, and equality compares structure, ratios, sessions and
// direction.
TEST(PaneNodeTest, CopiesAreIndependentAndCompareByValue) {
    PaneNode original = three_panes();
    PaneNode copy = original;
    EXPECT_EQ(copy, original);
    // Changes the inner column's ratio of the copy only.
    copy.set_ratio_for_first_child(2, 0.6f);
    EXPECT_NE(copy, original);
    EXPECT_EQ(describe(original), "row(0.7 1:a col(0.3 2:b 3:c))");
    PaneNode assigned;
    assigned = original;
    assigned.close(1);
    EXPECT_EQ(describe(original), "row(0.7 1:a col(0.3 2:b 3:c))");
    // Same leaves in a different direction compare unequal.
    EXPECT_NE(row(leaf(1), leaf(2)), col(leaf(1), leaf(2)));
}

}  // namespace
}  // namespace telmor::pane_grid
