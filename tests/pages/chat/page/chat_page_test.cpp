// The chat page on the test host: the pane tree's elements, the pane shortcuts, the close
// buttons, focus by click, divider drags (answered by a scripted page) and the overlay pages.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <tuple>

#include "pages/chat/chat_fixture.hpp"
#include "pages/chat/page/chat_page.hpp"
#include "pages/chat/page/divider_drag.hpp"
#include "pages/chat/page/pane_tree_view.hpp"
#include "pages/chat/page/session_pane.hpp"
#include "support/log_capture.hpp"

namespace telmor::pages {
namespace {

using pane_grid::PaneId;
using pane_grid::PaneNode;
using pane_grid::SplitDirection;
using testing::ChatFixture;
using ui::testing::by_attr;
using ui::testing::by_class;
using ui::testing::KeyPress;

// An empty session is what pane_kind routes to the landing view, so default leaves show the
// landing layout.
PaneNode leaf(PaneId id, std::string session = {}) {
    return PaneNode::leaf(id, std::move(session));
}

// Tests fill `setup` before mount_page so the page starts from that layout, focus and counter.
struct ChatPageTest : ::testing::Test, ChatFixture {
    void mount_page() {
        mount([] { return ui::component(ChatPage); });
    }
    // Ctrl is folded into the primary modifier that the pane shortcuts check. Keys are sent to the
    // element with class "view".
    ui::EventOutcome press(KeyPress key) {
        key.primary = key.primary || key.ctrl;
        return ui.press_key(ui.find(by_class("view")), key);
    }
    // Ids come back in tree order; peek reads the layout without subscribing to it.
    std::vector<PaneId> pane_ids() { return panes().pane_layout.peek().all_pane_ids(); }
};

TEST_F(ChatPageTest, OnePaneHasNoCloseButtonAndTheShortcutsKeepIt) {
    mount_page();
    EXPECT_EQ(ui.count(by_class("pane")), 1u);
    EXPECT_TRUE(ui.find(by_class("pane")).has_class("focused"));
    EXPECT_EQ(ui.count(by_class("pane-close-btn")), 0u);
    EXPECT_EQ(ui.count(by_class("landing-layout")), 1u);

    // Ctrl+W with one pane: nothing closes, the key is still taken.
    EXPECT_TRUE(press({.key = "w", .ctrl = true}).prevent_default);
    EXPECT_EQ(pane_ids(), std::vector<PaneId>{1});
    // Ctrl+Tab keeps the focus and makes its session the active one.
    EXPECT_TRUE(press({.key = "Tab", .ctrl = true}).prevent_default);
    EXPECT_EQ(panes().focused_pane.peek(), 1u);
    // Ctrl+Tab makes the focused pane's session active. A landing pane's session is "", so the
    // optional holds an empty string rather than being empty.
    EXPECT_EQ(store().active_session.peek(), std::optional<std::string>(""));
    // Without the modifier the keys pass.
    EXPECT_FALSE(press({.key = "d"}).prevent_default);
    EXPECT_EQ(pane_ids(), std::vector<PaneId>{1});
}

TEST_F(ChatPageTest, SplitsRightAndDownWithTheirElements) {
    mount_page();
    EXPECT_TRUE(press({.key = "d", .ctrl = true}).prevent_default);
    EXPECT_EQ(pane_ids(), (std::vector<PaneId>{1, 2}));
    EXPECT_EQ(panes().focused_pane.peek(), 2u);
    EXPECT_EQ(panes().next_pane_id.peek(), 3u);
    auto root = ui.find(by_attr("id", "split-root"));
    EXPECT_TRUE(root.has_class("pane-split-container"));
    // After one split, the root container holds pane, divider, pane. The default ratio 0.5 gives
    // each side calc(50% - 1px).
    EXPECT_EQ(root.attr("style"), "display:flex;flex-direction:row;width:100%;height:100%;");
    auto children = root.children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].attr("style"),
              "flex:0 0 calc(50% - 1px);min-width:0;min-height:0;overflow:hidden;");
    EXPECT_TRUE(children[1].has_class("pane-divider"));
    // A Row split gets a "vertical" divider and a Column split a "horizontal" one.
    EXPECT_TRUE(children[1].has_class("vertical"));
    EXPECT_EQ(ui.count(by_class("pane-close-btn")), 2u);
    EXPECT_EQ(ui.count(by_class("landing-layout")), 2u);
    EXPECT_TRUE(ui.find(by_attr("data-pane-id", "2")).exists());

    // Shift turns the letter into "D": the focused pane 2 splits downwards into pane 3.
    EXPECT_TRUE(press({.key = "D", .shift = true, .ctrl = true}).prevent_default);
    EXPECT_EQ(pane_ids(), (std::vector<PaneId>{1, 2, 3}));
    EXPECT_EQ(panes().focused_pane.peek(), 3u);
    // Container ids follow the child path: "split-root" is the root, and splitting the root's
    // second child (pane 2) gives "split-2".
    auto inner = ui.find(by_attr("id", "split-2"));
    EXPECT_EQ(inner.attr("style"), "display:flex;flex-direction:column;width:100%;height:100%;");
    EXPECT_TRUE(inner.children()[1].has_class("horizontal"));
    auto focused = ui.find_all(by_class("focused"));
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_TRUE(focused[0].find(by_attr("data-pane-id", "3")).exists());
}

// Focus 9 is not in the tree, so the split fails. Layout, focus and counter all stay put, and the
// counter is 2 because the single pane is 1.
TEST_F(ChatPageTest, ASplitThatCannotHappenLeavesFocusAndCounter) {
    setup->focused = 9;  // a pane the tree does not have
    mount_page();
    press({.key = "d", .ctrl = true});
    EXPECT_EQ(pane_ids(), std::vector<PaneId>{1});
    EXPECT_EQ(panes().focused_pane.peek(), 9u);
    EXPECT_EQ(panes().next_pane_id.peek(), 2u);
}

// The layout is Row(Column(1,3), 2), so the tree order is 1, 3, 2. Ctrl+Tab from pane 2 wraps to 1
// and makes "a" active, and a second press goes to 3.
TEST_F(ChatPageTest, CloseAndCycleFollowTheOrderAndTheActiveSession) {
    setup->layout =
        PaneNode::split_of(PaneNode::split_of(leaf(1, "a"), leaf(3, "c"), SplitDirection::Column),
                           leaf(2, "b"), SplitDirection::Row);
    setup->focused = 2;
    setup->next_pane_id = 4;
    mount_page();

    press({.key = "Tab", .ctrl = true});
    EXPECT_EQ(panes().focused_pane.peek(), 1u);
    EXPECT_EQ(store().active_session.peek(), std::optional<std::string>("a"));
    press({.key = "Tab", .ctrl = true});
    EXPECT_EQ(panes().focused_pane.peek(), 3u);

    // Ctrl+W on pane 3: pane 1 takes the inner split's place and the focus.
    press({.key = "w", .ctrl = true});
    EXPECT_EQ(pane_ids(), (std::vector<PaneId>{1, 2}));
    EXPECT_EQ(panes().focused_pane.peek(), 1u);
    EXPECT_EQ(store().active_session.peek(), std::optional<std::string>("a"));
}

// The layout is Row(1, Column(2,3)) with pane 3 focused. Shell states are given to panes 1 and 3
// after mount.
TEST_F(ChatPageTest, CloseButtonOfAnUnfocusedPaneClosesItAlone) {
    setup->layout = PaneNode::split_of(
        leaf(1), PaneNode::split_of(leaf(2), leaf(3), SplitDirection::Column), SplitDirection::Row);
    setup->focused = 3;
    setup->next_pane_id = 4;
    mount_page();
    panes().pane_shells.update([](terminal::PaneShells& shells) {
        shells[1] = terminal::PaneShellState{};
        shells[3] = terminal::PaneShellState{};
    });

    auto first_pane = ui.find_all(by_class("pane"))[0];
    ui.click(first_pane.find(by_class("pane-close-btn")));
    // The sibling subtree's leading pane gets the focus, not the closed one (the click did not
    // reach the pane under the button).
    EXPECT_EQ(pane_ids(), (std::vector<PaneId>{2, 3}));
    EXPECT_EQ(panes().focused_pane.peek(), 2u);
    // Closing pane 1 drops its shell state and leaves pane 3's alone.
    EXPECT_EQ(panes().pane_shells.peek().count(1), 0u);
    EXPECT_EQ(panes().pane_shells.peek().count(3), 1u);

    // Clicking the second pane focuses pane 3 and makes its empty session the active one.
    ui.click(ui.find_all(by_class("pane"))[1]);
    EXPECT_EQ(panes().focused_pane.peek(), 3u);
    EXPECT_EQ(store().active_session.peek(), std::optional<std::string>(""));
    EXPECT_TRUE(ui.find_all(by_class("pane"))[1].has_class("focused"));
}

TEST_F(ChatPageTest, OverlayPagesReplaceThePanesBesideTheSidebar) {
    mount_page();
    EXPECT_TRUE(ui.exists(by_class("pane-container")));
    // The overlay is set outside any event, so settle is needed before the page shows the change.
    app().overlay.set(chat::OverlayView::Settings);
    ui.settle();
    EXPECT_FALSE(ui.exists(by_class("pane-container")));
    EXPECT_TRUE(ui.exists(by_class("settings-page")));
    EXPECT_TRUE(ui.exists(by_class("session-sidebar")));
    ui.click(by_class("settings-close-btn"));
    EXPECT_TRUE(ui.exists(by_class("pane-container")));
}

// With the overlay open and session b active, New chat does three things. It clears the overlay.
// It empties only the focused pane 2, while pane 1 keeps "a". It leaves no active session at all,
// rather than "".
TEST_F(ChatPageTest, TheSidebarsNewChatClosesTheOverlayAndEmptiesOnlyTheFocusedPane) {
    setup->layout = PaneNode::split_of(leaf(1, "a"), leaf(2, "b"), SplitDirection::Row);
    setup->focused = 2;
    setup->next_pane_id = 3;
    setup->sessions = {testing::session_of("a", "claude-sonnet-4"),
                       testing::session_of("b", "gpt-5-codex")};
    mount_page();
    store().active_session.set("b");
    app().overlay.set(chat::OverlayView::Settings);
    ui.settle();
    ASSERT_FALSE(ui.exists(by_class("pane-container")));

    ui.click(by_class("sidebar-new-btn"));
    EXPECT_FALSE(app().overlay.peek());
    EXPECT_EQ(*panes().pane_layout.peek().session_for_pane(1), "a");
    EXPECT_EQ(*panes().pane_layout.peek().session_for_pane(2), "");
    EXPECT_FALSE(store().active_session.peek());
    EXPECT_EQ(ui.count(by_attr("data-session-id", "a")), 1u) << "pane 1 still shows its chat";
    EXPECT_EQ(ui.count(by_attr("data-session-id", "b")), 0u);
}

// "" means landing, and any text starting with "shell-" means a shell, even with nothing after the
// dash. Bare "shell" and other ids are chats.
TEST(SessionPaneTest, RoutesOnTheSessionText) {
    EXPECT_EQ(pane_kind(""), PaneKind::Landing);
    EXPECT_EQ(pane_kind("shell-"), PaneKind::Shell);
    EXPECT_EQ(pane_kind("shell-7"), PaneKind::Shell);
    EXPECT_EQ(pane_kind("shell"), PaneKind::Chat);
    EXPECT_EQ(pane_kind("s-1"), PaneKind::Chat);
}

// Every pane render logs "SESSION_PANE: routing" at Warn level with its session, pane id and
// emptiness. The set ignores repeat renders, so only distinct routings are compared.
TEST_F(ChatPageTest, EachPaneRenderLogsItsRouting) {
    setup->layout = PaneNode::split_of(leaf(1, "a"), leaf(2), SplitDirection::Row);
    setup->sessions = {testing::session_of("a", "claude-sonnet-4")};
    test::LogCapture logs;
    mount_page();
    std::set<std::tuple<std::string, std::string, std::string>> routed;
    for (const auto& e : logs.entries()) {
        if (e.message != "SESSION_PANE: routing")
            continue;
        EXPECT_EQ(e.level, log::Level::Warn);
        routed.insert({e.field("session_id"), e.field("pane_id"), e.field("is_empty")});
    }
    const std::set<std::tuple<std::string, std::string, std::string>> expected = {
        {"a", "1", "false"}, {"", "2", "true"}};
    EXPECT_EQ(routed, expected);
}

// The ratio is multiplied by 100 in float and written in its shortest form, so float noise shows
// rather than being rounded away.
TEST(SplitShareTest, ShortestFormOfTheFloatPercentage) {
    EXPECT_EQ(split_share(0.5f), "calc(50% - 1px)");
    EXPECT_EQ(split_share(0.25f), "calc(25% - 1px)");
    // In 32-bit floating point 0.3 × 100 is 30.000002: written as it is, not rounded.
    EXPECT_EQ(split_share(0.3f), "calc(30.000002% - 1px)");
    EXPECT_EQ(split_share(0.1f), "calc(10% - 1px)");
}

// The page's side of a drag, scripted: each drag's record answers "dragging" until the test
// releases it, then the ratio it was given (null for a press without movement).
struct ScriptedDrags {
    // `container` comes from the drag's start script. `released` and `ratio` are set by the test.
    // `polled_after_release` lets finish wait until the page has read the final answer.
    struct Record {
        std::string container;
        bool released = false;
        Json ratio;
        bool polled_after_release = false;
    };
    std::map<std::uint64_t, Record> records;

    // Scripts that name no "drags[N]" get null. A script that also names an element by id is taken
    // as drag N's start and records that container; creating the entry is what press_divider waits
    // for. Any other script for N is a poll: it answers "dragging" until released, then the stored
    // ratio.
    ui::ScriptResult answer(const std::string& script) {
        static const std::regex drag_number(R"(drags\[(\d+)\])");
        static const std::regex container(R"(getElementById\(\"([^\"]+)\"\))");
        std::smatch m;
        if (!std::regex_search(script, m, drag_number))
            return ui::ScriptResult::success(nullptr);
        const auto number = std::stoull(m[1]);
        if (std::smatch c; std::regex_search(script, c, container)) {
            records[number].container = c[1];
            return ui::ScriptResult::success(nullptr);
        }
        auto& record = records[number];
        if (!record.released)
            return ui::ScriptResult::success("dragging");
        record.polled_after_release = true;
        return ui::ScriptResult::success(record.ratio);
    }
    // The next poll of this drag returns `ratio`, which may be null or a non-number.
    void release(std::uint64_t number, Json ratio) {
        records[number].released = true;
        records[number].ratio = std::move(ratio);
    }
};

// The script handler is installed before mount so that no page script misses it. The layout is
// Row(Column(1,2), 3) at ratio 0.6, so the inner split sits at path "1" and keeps its default
// ratio.
struct DividerDragTest : ChatPageTest {
    ScriptedDrags drags;
    DividerDragTest() {
        ui.host().on_script([this](const std::string& s) { return drags.answer(s); });
        // Pane 1 over pane 2 inside the left half: both splits lead with pane 1.
        setup->layout =
            PaneNode::split_of(PaneNode::split_of(leaf(1), leaf(2), SplitDirection::Column),
                               leaf(3), SplitDirection::Row, 0.6f);
        setup->next_pane_id = 4;
        mount_page();
    }
    // Sends a left-button mousedown to the container's middle child, the divider, and expects the
    // default to be prevented. The newest drag is taken to be the highest number in the map.
    std::uint64_t press_divider(const std::string& container_id) {
        const auto before = drags.records.size();
        auto container = ui.find(by_attr("id", container_id));
        auto outcome = ui.dispatch(container.children()[1], "mousedown",
                                   Json{{"button", 0}, {"client_x", 10}, {"client_y", 10}});
        EXPECT_TRUE(outcome.prevent_default);
        EXPECT_TRUE(ui.run_until([&] { return drags.records.size() > before; }));
        return drags.records.rbegin()->first;
    }
    // Waits until the page has read the released answer, then settles so the layout change
    // renders.
    void finish(std::uint64_t number) {
        EXPECT_TRUE(ui.run_until([&] { return drags.records[number].polled_after_release; }));
        ui.settle();
    }
    // The result is dereferenced unchecked, so the path must lead to a split: "" is the root and
    // "1" its first child.
    float ratio_at(const std::string& path) {
        return panes().pane_layout.peek().split_at(path)->ratio;
    }
};

TEST_F(DividerDragTest, TheInnerDividerResizesTheInnerSplitAlone) {
    // Only split-1 changes, to 0.25 with a 25% basis, while the root keeps 0.6.
    const auto drag = press_divider("split-1");
    EXPECT_EQ(drags.records[drag].container, "split-1");
    drags.release(drag, 0.25);
    finish(drag);
    EXPECT_FLOAT_EQ(ratio_at("1"), 0.25f);
    EXPECT_FLOAT_EQ(ratio_at(""), 0.6f);
    EXPECT_EQ(ui.find(by_attr("id", "split-1")).children()[0].attr("style"),
              "flex:0 0 calc(25% - 1px);min-width:0;min-height:0;overflow:hidden;");
}

// Two drags live at once get distinct numbers, and each applies only its own answer. The inner
// null leaves 0.5, and the outer 0.95 is stored as 0.9, the upper clamp that DragPollTest also
// shows.
TEST_F(DividerDragTest, EachDragStoresItsOwnRatioOrNone) {
    // Two quick drags on different dividers, both released before either poll ran.
    const auto outer = press_divider("split-root");
    const auto inner = press_divider("split-1");
    EXPECT_NE(outer, inner);
    drags.release(inner, nullptr);  // pressed and released without moving
    drags.release(outer, 0.95);     // beyond the range: stored clamped
    finish(inner);
    finish(outer);
    EXPECT_FLOAT_EQ(ratio_at("1"), 0.5f);
    EXPECT_FLOAT_EQ(ratio_at(""), 0.9f);
}

// A string other than "dragging" ends the drag and leaves the ratio at 0.6.
TEST_F(DividerDragTest, AFailedOrOddPollEndsTheDragWithoutChange) {
    const auto drag = press_divider("split-root");
    drags.release(drag, "sideways");
    finish(drag);
    EXPECT_FLOAT_EQ(ratio_at(""), 0.6f);
}

// After the close, path "1" leads to a leaf, so the drag's answer is dropped and the layout equals
// the post-close one.
TEST_F(DividerDragTest, ATreeThatChangedShapeMeanwhileIsLeftAlone) {
    const auto drag = press_divider("split-1");
    // Pane 2 closes during the drag: path "1" now leads to pane 1's leaf.
    auto layout = panes().pane_layout.peek();
    layout.close(2);
    panes().pane_layout.set(layout);
    ui.settle();
    drags.release(drag, 0.3);
    finish(drag);
    EXPECT_EQ(panes().pane_layout.peek(), layout);
}

TEST(DragPollTest, ReadsEachAnswer) {
    using ui::ScriptResult;
    auto ended = [](const ScriptResult& r) {
        auto reading = read_drag_poll(r);
        return std::holds_alternative<DragEnded>(reading) ? std::get<DragEnded>(reading).ratio
                                                          : std::optional<float>(-1.0f);
    };
    EXPECT_TRUE(
        std::holds_alternative<DragGoesOn>(read_drag_poll(ScriptResult::success("dragging"))));
    EXPECT_EQ(ended(ScriptResult::success(0.42)), std::optional<float>(0.42f));
    EXPECT_EQ(ended(ScriptResult::success(0.01)), std::optional<float>(0.1f));
    EXPECT_EQ(ended(ScriptResult::success(3)), std::optional<float>(0.9f));
    EXPECT_EQ(ended(ScriptResult::success(nullptr)), std::nullopt);
    EXPECT_EQ(ended(ScriptResult::success(true)), std::nullopt);
    EXPECT_EQ(ended(ScriptResult::success("other")), std::nullopt);
    EXPECT_EQ(ended(ScriptResult::failure("page gone")), std::nullopt);
}

}  // namespace
}  // namespace telmor::pages
