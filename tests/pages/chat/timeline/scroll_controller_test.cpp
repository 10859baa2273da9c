// The scroll controller against the test host: new content, scrolling, and the reveal sequence.
#include <gtest/gtest.h>

#include "pages/chat/timeline/scroll_controller.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

using ui::ElementOp;
using ui::ScriptResult;
using ui::testing::by_class;
using ui::testing::TestUi;

// Props handed to the harness; the defaulted equality compares both the controller and the mount
// flag.
struct HarnessProps {
    ScrollController scroll;
    // When false, no container mounts, so the controller's element stays empty; the last test
    // relies on that.
    bool mount_element = true;
    friend bool operator==(const HarnessProps&, const HarnessProps&) = default;
};

// A scroll container that registers itself, and buttons for the operations.
ui::Element Harness(const HarnessProps& p) {
    // Each handler captures this copy; the tests then read the fixture's own controller, so the
    // copy must reach the same signals.
    auto s = p.scroll;
    auto root = ui::div();
    // Only the mounted container stores its handle, which every operation needs to measure or
    // scroll.
    if (p.mount_element)
        root.child(
            ui::div().cls("container").on_mounted([s](ui::ElementHandle h) { s.element.set(h); }));
    return std::move(root)
        .child(ui::button().cls("new").on("click", [s] { on_new_content(s); }))
        .child(ui::button().cls("bottom").on("click", [s] { scroll_to_bottom(s); }))
        .child(ui::button().cls("reveal").on("click", [s] { scroll_instant_then_reveal(s); }))
        .child(ui::button().cls("scrolled").on("click", [s] { on_scroll(s); }));
}

struct ScrollFixture : ::testing::Test {
    ui::Root root;
    // Starts with no element handle, so nothing can be measured or scrolled until the container
    // mounts.
    ScrollController scroll{root.signal(std::optional<ui::ElementHandle>{}), root.signal(true),
                            root.signal(false), root.signal(false)};
    TestUi ui;
    // What the container's Measure answers.
    ScriptResult geometry = ScriptResult::success(Json{});

    void mount(bool with_element = true) {
        ui.host().on_element_call([this](const ui::testing::RecordedElementCall& call) {
            // Only Measure gets the fixture's geometry; every other element call, including the
            // scrolls, succeeds with null.
            return call.op == ElementOp::Measure ? geometry : ScriptResult::success(nullptr);
        });
        ui.mount(ui::component(Harness, HarnessProps{scroll, with_element}));
    }
    // The client size fills both height and client_height; scroll_top, client_height and
    // scroll_height are what the at-bottom decision varies.
    void set_geometry(double top, double client, double height) {
        geometry = ScriptResult::success(Json{{"x", 0},
                                              {"y", 0},
                                              {"width", 100},
                                              {"height", client},
                                              {"scroll_top", top},
                                              {"scroll_left", 0},
                                              {"scroll_width", 100},
                                              {"scroll_height", height},
                                              {"client_width", 100},
                                              {"client_height", client}});
    }
    // Collects the arguments of both kinds of scroll in call order, so tests can count them and
    // read their smooth flag.
    std::vector<Json> scroll_requests() {
        std::vector<Json> out;
        for (const auto& call : ui.host().element_calls())
            if (call.op == ElementOp::ScrollTo || call.op == ElementOp::ScrollIntoView)
                out.push_back(call.args);
        return out;
    }
};

TEST_F(ScrollFixture, NewContentScrollsAtTheBottomAndRaisesThePillAboveIt) {
    mount();
    ui.click(by_class("new"));
    // The scroll request may come after the click returns, so the loop runs until it is recorded.
    ASSERT_TRUE(ui.run_until([&] { return scroll_requests().size() == 1; }));
    EXPECT_EQ(scroll_requests()[0]["smooth"], true);
    EXPECT_FALSE(scroll.new_content_below.peek());

    // Away from the bottom, new content raises the pill instead of scrolling.
    scroll.at_bottom.set(false);
    ui.click(by_class("new"));
    ui.settle();
    EXPECT_TRUE(scroll.new_content_below.peek());
    EXPECT_EQ(scroll_requests().size(), 1u);  // the view did not move

    // The pill's action: back to the bottom, pill gone.
    ui.click(by_class("bottom"));
    // Scrolling to the bottom issues a second request and sets the flags back.
    ASSERT_TRUE(ui.run_until([&] { return scroll_requests().size() == 2; }));
    EXPECT_TRUE(scroll.at_bottom.peek());
    EXPECT_FALSE(scroll.new_content_below.peek());
}

TEST_F(ScrollFixture, ScrollingDecidesAtBottomWithinTwoHundredPixels) {
    mount();
    struct Case {
        double top, client, height;
        bool pill_before, at_bottom, pill_after;
    };
    // The gap is scroll_height minus scroll_top minus client_height: 2000 - 800 - 1000 = 200 still
    // counts as the bottom, while 799 leaves 201 and does not.
    const Case cases[] = {
        {1000, 1000, 2000, true, true, false},  // exactly at the end
        {800, 1000, 2000, true, true, false},   // 200 px short: still the bottom
        {799, 1000, 2000, true, false, true},   // further up: the pill stays
        {0, 1000, 2000, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        scroll.new_content_below.set(c.pill_before);
        // The flag starts opposite to the expected result, so run_until only succeeds once this
        // scroll's measurement has been applied.
        scroll.at_bottom.set(!c.at_bottom);
        set_geometry(c.top, c.client, c.height);
        ui.click(by_class("scrolled"));
        ASSERT_TRUE(ui.run_until([&] { return scroll.at_bottom.peek() == c.at_bottom; }));
        EXPECT_EQ(scroll.new_content_below.peek(), c.pill_after);
    }
    // A failed query changes neither flag.
    scroll.at_bottom.set(false);
    scroll.new_content_below.set(true);
    geometry = ScriptResult::failure("gone");
    // Counting calls first lets the wait below confirm the failed Measure was actually made before
    // the flags are checked.
    const auto calls = ui.host().element_calls().size();
    ui.click(by_class("scrolled"));
    ASSERT_TRUE(ui.run_until([&] { return ui.host().element_calls().size() > calls; }));
    ui.settle();
    EXPECT_FALSE(scroll.at_bottom.peek());
    EXPECT_TRUE(scroll.new_content_below.peek());
}

TEST_F(ScrollFixture, RevealScrollsTwiceInstantlyThenShows) {
    mount();
    // Reveal marks the view at the bottom at once but shows it only after its scrolls finish.
    scroll.at_bottom.set(false);
    ui.click(by_class("reveal"));
    EXPECT_FALSE(scroll.revealed.peek());
    EXPECT_TRUE(scroll.at_bottom.peek());
    ASSERT_TRUE(ui.run_until([&] { return scroll.revealed.peek(); }));
    const auto requests = scroll_requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both scrolls of the reveal are instant, not smooth.
    for (const auto& r : requests)
        EXPECT_EQ(r["smooth"], false);
}

TEST_F(ScrollFixture, RevealWithoutAnElementGivesUpAndShows) {
    mount(false);
    ui.click(by_class("reveal"));
    // Without a container the reveal still ends with the view shown, just without scrolling.
    EXPECT_FALSE(scroll.revealed.peek());
    ASSERT_TRUE(ui.run_until([&] { return scroll.revealed.peek(); }));
    EXPECT_TRUE(scroll_requests().empty());
    // The other operations do nothing without an element.
    ui.click(by_class("new"));
    ui.click(by_class("scrolled"));
    ui.settle();
    // Not even a Measure is made: each operation stops before touching an element.
    EXPECT_TRUE(ui.host().element_calls().empty());
}

}  // namespace
}  // namespace telmor::pages
