// The timeline's virtual window on its own, over a fake page that answers measurements when
// the test says so: following the end, keeping what the user reads, a new size, measurements of
// changed items, and answers that come after their item moved or left.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pages/chat/timeline/timeline_viewport.hpp"

namespace telmor::pages {
namespace {

using chat::TextSegment;
using chat::UiMessage;

UiMessage text_message(std::string id, std::string text) {
    UiMessage m;
    m.id = std::move(id);
    m.role = "assistant";
    m.segments.push_back(TextSegment{std::move(text)});
    return m;
}

// The page: holds each request until answer() and then gives the height its item has now.
struct FakePage : ItemMeasure {
    std::deque<MeasureRequest> asked;
    double item_px = 50;
    std::map<std::string, double> heights;  // by message id, else item_px
    void measure(MeasureRequest request) override { asked.push_back(std::move(request)); }
    double height_of(const ItemKey& key) const {
        const auto at = heights.find(key.message_id);
        return at != heights.end() ? at->second : item_px;
    }
};

constexpr double kViewHeight = 600;

// The list's part around the viewport: each commit renders the items, mounts the elements that
// came into the window and runs the after-commit step, as MessageList does.
struct Harness {
    std::vector<UiMessage> messages;
    TimelineItems items;
    TimelineViewport viewport;
    FakePage page;
    bool at_bottom = true;
    bool follow = false;            // the last commit asked to scroll to the end
    bool scroll_in_flight = false;  // until settle() finishes it
    std::set<std::size_t> in_page;
    ui::NodeId next_node = 1;

    // Mounted at the bottom, everything measured and laid out with the measured heights.
    explicit Harness(int count, double item_px = 50) {
        page.item_px = item_px;
        for (int i = 0; i < count; ++i)
            messages.push_back(text_message("m" + std::to_string(i), "message"));
        EXPECT_TRUE(viewport.resized(0, 800, kViewHeight, page));
        commit();
        settle();
        commit();
        settle();
    }
    ItemWindow commit() {
        items.update(messages, "model");
        viewport.items_updated(items);
        const ItemWindow shown = viewport.render(at_bottom);
        std::set<std::size_t> now;
        for (std::size_t i = shown.first; i < shown.last; ++i) {
            now.insert(i);
            if (!in_page.contains(i))
                viewport.item_mounted(i, items.keys()[i], ui::ElementHandle({}, next_node++), page);
        }
        in_page = std::move(now);
        follow = viewport.after_commit(page, at_bottom);
        scroll_in_flight = scroll_in_flight || follow;
        return shown;
    }
    // Answers the requests asked so far (not those their answers lead to); counts the layouts
    // they asked for.
    int answer() {
        int layouts = 0;
        for (auto pending = std::exchange(page.asked, {}); !pending.empty(); pending.pop_front())
            layouts += viewport.measured(pending.front(), page.height_of(pending.front().key), page)
                           ? 1
                           : 0;
        return layouts;
    }
    // Answers every measurement and finishes the scroll to the end in flight.
    int settle() {
        int layouts = 0;
        while (!page.asked.empty())
            layouts += answer();
        while (scroll_in_flight)
            scroll_in_flight = viewport.end_scrolled(at_bottom);
        return layouts;
    }
    void scroll_to(double top) {
        at_bottom = false;
        (void)viewport.scrolled(top, kViewHeight);
        commit();
        settle();
    }
    void grow(std::size_t index) {
        std::get<TextSegment>(messages[index].segments[0]).text += " more";
        messages[index].touch();
    }
    std::size_t position_of(const std::string& id) const {
        for (std::size_t i = 0; i < items.keys().size(); ++i)
            if (items.keys()[i].message_id == id)
                return i;
        ADD_FAILURE() << id << " is not an item";
        return 0;
    }
    bool shows(const std::string& id) const {
        const std::size_t at = position_of(id);
        return at >= viewport.rendered().first && at < viewport.rendered().last;
    }
};

// At the bottom the window is the last items, enough to fill the view and the overscan above
// it, whatever made the content change; the measured height is the one laid out.
TEST(TimelineViewport, AtTheBottomTheWindowEndsWithTheLastItem) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> change;
        std::string last_id;
        double last_height;
    };
    const std::vector<Case> cases = {
        {"a message appended",
         [](Harness& h) { h.messages.push_back(text_message("new", "appended")); }, "new", 50},
        {"the last answer grows", [](Harness& h) { h.grow(199); }, "m199", 50},
        {"the last answer turns out long once measured after the commit",
         [](Harness& h) {
             h.grow(199);
             h.page.heights["m199"] = 2000;
         },
         "m199", 2000},
        {"several messages appended at once",
         [](Harness& h) {
             for (int i = 0; i < 40; ++i)
                 h.messages.push_back(text_message("n" + std::to_string(i), "appended"));
         },
         "n39", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(200);
        c.change(h);
        h.commit();
        h.settle();
        const ItemWindow shown = h.commit();  // laid out with the heights just measured
        const auto& heights = h.viewport.heights();
        EXPECT_EQ(shown.last, h.messages.size());
        EXPECT_EQ(h.items.keys()[shown.last - 1].message_id, c.last_id);
        EXPECT_DOUBLE_EQ(heights.height(shown.last - 1), c.last_height);
        const double overscan = TimelineViewport::kOverscanViews * kViewHeight;
        EXPECT_GE(heights.offset(shown.last) - heights.offset(shown.first), kViewHeight + overscan);
        // Not more than that: without its first item the window would fall short.
        EXPECT_LT(heights.offset(shown.last) - heights.offset(shown.first + 1),
                  kViewHeight + overscan);
        EXPECT_DOUBLE_EQ(h.viewport.space_before(), heights.offset(shown.first));
        EXPECT_DOUBLE_EQ(h.viewport.space_after(), 0);
    }
}

// While content grows at the bottom, one scroll to the end is in flight at a time, and one more
// follows it when content changed meanwhile, however many commits came.
TEST(TimelineViewport, FollowsTheEndOneScrollAtATime) {
    Harness h(20);
    h.follow = false;
    h.grow(19);
    h.commit();
    EXPECT_TRUE(h.follow);
    for (int i = 0; i < 5; ++i) {
        h.grow(19);
        h.commit();
        EXPECT_FALSE(h.follow);
    }
    EXPECT_TRUE(h.viewport.end_scrolled(true));
    EXPECT_FALSE(h.viewport.end_scrolled(true));
    h.commit();
    EXPECT_TRUE(h.follow);

    // The user left the bottom while a scroll was in flight: no more, and the next commit at
    // the bottom starts one again.
    h.commit();
    EXPECT_FALSE(h.follow);
    EXPECT_FALSE(h.viewport.end_scrolled(false));
    h.at_bottom = false;
    h.commit();
    EXPECT_FALSE(h.follow);
    h.at_bottom = true;
    h.commit();
    EXPECT_TRUE(h.follow);
}

// Scrolled up, what the user reads stays in the page whatever changes around it, and the space
// above the window changes by what changed above it; the page's anchor does the rest.
TEST(TimelineViewport, ScrolledUpWhatTheUserReadsStaysInThePage) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> change;
        // What the space above the window gains, taken before the change (none: not checked,
        // the window keeps its positions and so moves by one item).
        std::function<std::optional<double>(const Harness&)> above_delta;
        double moved_by = 0;  // how far the page's anchor then moves the view
    };
    const auto none = [](const Harness&) -> std::optional<double> { return 0.0; };
    const std::vector<Case> cases = {
        {"an item in the page above the view turns out much taller",
         [](Harness& h) {
             h.grow(190);
             h.page.heights["m190"] = 3000;
         },
         none, 2950},
        {"a message before the window leaves",
         [](Harness& h) { h.messages.erase(h.messages.begin()); },
         [](const Harness&) -> std::optional<double> { return std::nullopt; }},
        {"the last answer grows below",
         [](Harness& h) {
             h.grow(399);
             h.page.heights["m399"] = 500;
         },
         none},
        {"a message appended", [](Harness& h) { h.messages.push_back(text_message("n", "x")); },
         none},
        {"an item the user reads grows",
         [](Harness& h) {
             h.grow(203);
             h.page.heights["m203"] = 400;
         },
         none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(400);
        const double top = h.viewport.heights().offset(200);
        h.scroll_to(top);
        ASSERT_TRUE(h.shows("m190"));
        ASSERT_TRUE(h.shows("m200"));
        ASSERT_TRUE(h.shows("m209"));
        const double above = h.viewport.space_before();
        const auto delta = c.above_delta(h);

        c.change(h);
        h.commit();
        h.settle();
        h.commit();
        EXPECT_FALSE(h.follow);
        if (delta) {
            EXPECT_DOUBLE_EQ(h.viewport.space_before(), above + *delta);
        }
        if (c.moved_by != 0) {
            EXPECT_FALSE(h.viewport.scrolled(top + c.moved_by, kViewHeight));
            h.commit();
        }
        EXPECT_TRUE(h.shows("m200"));
        EXPECT_TRUE(h.shows("m209"));
    }
}

// Scrolling within the window's margin keeps it; past it the window moves to the view; back at
// the bottom the window jumps to the end, and scrolled up again the last choice holds.
TEST(TimelineViewport, ScrollingMovesTheWindowOnlyPastItsMarginAndTheEndJumps) {
    Harness h(400);
    const double middle_top = h.viewport.heights().offset(200);
    h.scroll_to(middle_top);
    const ItemWindow middle = h.viewport.rendered();
    EXPECT_TRUE(h.shows("m200"));
    EXPECT_FALSE(h.viewport.scrolled(middle_top + 100, kViewHeight));
    EXPECT_EQ(h.commit(), middle);

    EXPECT_TRUE(h.viewport.scrolled(0, kViewHeight));
    const ItemWindow top = h.commit();
    EXPECT_EQ(top.first, 0u);
    EXPECT_TRUE(h.shows("m0"));
    EXPECT_FALSE(h.shows("m200"));

    h.at_bottom = true;  // jump to the end
    const ItemWindow end = h.commit();
    EXPECT_EQ(end.last, 400u);
    EXPECT_TRUE(h.follow);
    h.settle();

    h.at_bottom = false;
    EXPECT_EQ(h.commit(), top);
}

// A shown item that changes is measured after the commit, and no more than once at a time: what
// changes while it is measured is measured once after the answer, with the same element.
TEST(TimelineViewport, AChangedItemIsMeasuredAtThePagesPace) {
    Harness h(30);
    const std::size_t last = 29;
    h.grow(last);
    h.commit();
    ASSERT_EQ(h.page.asked.size(), 1u);
    const MeasureRequest first = h.page.asked.front();
    EXPECT_EQ(first.reason, MeasureReason::Changed);
    EXPECT_EQ(first.key.message_id, "m29");
    for (int i = 0; i < 10; ++i) {
        h.grow(last);
        h.commit();
    }
    EXPECT_EQ(h.page.asked.size(), 1u);

    h.page.heights["m29"] = 300;
    EXPECT_EQ(h.answer(), 0);
    ASSERT_EQ(h.page.asked.size(), 1u);
    EXPECT_EQ(h.page.asked.front().element, first.element);
    EXPECT_DOUBLE_EQ(h.viewport.heights().height(last), 300);
    EXPECT_EQ(h.answer(), 0);
    EXPECT_TRUE(h.page.asked.empty());

    // Rebuilt by the next chunk, the item keeps its measured height until measured again.
    h.grow(last);
    h.commit();
    EXPECT_DOUBLE_EQ(h.viewport.heights().height(last), 300);
    EXPECT_EQ(h.page.asked.size(), 1u);
}

// An item that changes outside the window is not measured (it has no element); it is measured
// when it comes into the page.
TEST(TimelineViewport, AnItemOutsideTheWindowIsMeasuredWhenItComesIn) {
    Harness h(400);
    h.scroll_to(0);
    ASSERT_FALSE(h.shows("m399"));
    h.grow(399);
    h.page.heights["m399"] = 700;
    h.commit();
    EXPECT_TRUE(h.page.asked.empty());

    h.at_bottom = true;
    h.commit();
    ASSERT_EQ(h.page.asked.size(), h.viewport.rendered().last - h.viewport.rendered().first);
    for (const auto& request : h.page.asked)
        EXPECT_EQ(request.reason, MeasureReason::Mounted);
    h.settle();
    EXPECT_DOUBLE_EQ(h.viewport.heights().height(399), 700);
}

// A new width re-measures every shown item and asks for one layout once all answered; a width
// changed again meanwhile takes one more pass after it. A new height alone measures nothing.
TEST(TimelineViewport, ANewWidthMeasuresTheShownItemsAndLaysOutOnce) {
    Harness h(400);
    const ItemWindow shown = h.viewport.rendered();
    const std::size_t count = shown.last - shown.first;

    EXPECT_FALSE(h.viewport.resized(0, 800, kViewHeight, h.page));  // the same size
    EXPECT_TRUE(h.page.asked.empty());

    h.page.item_px = 100;
    EXPECT_FALSE(h.viewport.resized(0, 400, kViewHeight, h.page));
    ASSERT_EQ(h.page.asked.size(), count);
    for (const auto& request : h.page.asked)
        EXPECT_EQ(request.reason, MeasureReason::NewWidth);
    // Narrower again before the answers: the pass in flight finishes, then one more.
    EXPECT_FALSE(h.viewport.resized(0, 300, kViewHeight, h.page));
    EXPECT_EQ(h.page.asked.size(), count);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        auto request = h.page.asked.front();
        h.page.asked.pop_front();
        EXPECT_FALSE(h.viewport.measured(request, 100, h.page));
    }
    auto request = h.page.asked.front();
    h.page.asked.pop_front();
    EXPECT_TRUE(h.viewport.measured(request, 100, h.page));
    EXPECT_EQ(h.page.asked.size(), count);  // the second pass
    EXPECT_EQ(h.settle(), 1);

    // Laid out with the new heights: fewer items fill the view.
    const ItemWindow after = h.commit();
    EXPECT_EQ(after.last, 400u);
    EXPECT_LT(after.last - after.first, count);

    // A taller view: a layout now, and no measuring but of the items it brings in.
    h.settle();
    EXPECT_TRUE(h.viewport.resized(0, 300, 2 * kViewHeight, h.page));
    EXPECT_TRUE(h.page.asked.empty());
    const ItemWindow taller = h.commit();
    EXPECT_GT(taller.last - taller.first, after.last - after.first);
    EXPECT_EQ(h.page.asked.size(), (taller.last - taller.first) - (after.last - after.first));
}

// An item whose element changes size by itself (parts of a long answer laid out only once near
// the view) is measured again: its height follows, the spacer that stands for it once it leaves
// the window has its new height, and a window left short of the view is laid out again.
TEST(TimelineViewport, AnItemResizedByItselfIsMeasuredAgain) {
    struct Case {
        const char* name;
        bool at_bottom;
        std::string item;
        double before;  // its measured height before
        double after;   // its height once resized
        double into;    // scrolled up: how far into the item the view's top is
        bool layout;    // whether the answer asks for a layout
    };
    const std::vector<Case> cases = {
        {"scrolled up, the item at the top of the view grows", false, "m200", 50, 4000, 0, false},
        {"scrolled up, in the middle of an item that shrinks", false, "m200", 4000, 60, 2000, true},
        {"at the bottom, the last item grows", true, "m399", 3000, 5000, 0, false},
        {"at the bottom, the last item shrinks", true, "m399", 3000, 60, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same steps with and without the resize reported; answers the space that stands
        // for the items below the window once the view is at the top.
        const auto run = [&c](bool reported) -> double {
            // Items as tall as estimated: a run that brings more of them into the page than
            // the other does not change the space they stand for.
            Harness h(400, 62);
            EXPECT_DOUBLE_EQ(h.viewport.heights().height(0), h.page.item_px);
            const std::size_t at = h.position_of(c.item);
            h.page.heights[c.item] = c.before;
            h.grow(at);
            h.commit();
            h.settle();
            h.commit();
            if (!c.at_bottom) {
                // Measured in the page first, then the window chosen with its height.
                h.scroll_to(h.viewport.heights().offset(at));
                h.scroll_to(0);
                h.scroll_to(h.viewport.heights().offset(at) + c.into);
            }
            EXPECT_TRUE(h.shows(c.item));
            EXPECT_DOUBLE_EQ(h.viewport.heights().height(at), c.before);
            const double total = h.viewport.heights().total();

            h.page.heights[c.item] = c.after;
            if (reported) {
                h.viewport.item_resized(at, h.items.keys()[at], h.page);
                EXPECT_EQ(h.page.asked.size(), 1u);
                if (!h.page.asked.empty()) {
                    EXPECT_EQ(h.page.asked.front().reason, MeasureReason::Resized);
                }
                EXPECT_EQ(h.answer(), c.layout ? 1 : 0);
                EXPECT_TRUE(h.page.asked.empty());
                EXPECT_DOUBLE_EQ(h.viewport.heights().height(at), c.after);
                EXPECT_DOUBLE_EQ(h.viewport.heights().total(), total + c.after - c.before);

                // Laid out again, the window holds the view under the new heights.
                const ItemWindow shown = h.commit();
                const auto& heights = h.viewport.heights();
                const double top =
                    c.at_bottom ? heights.total() - kViewHeight : heights.offset(at) + c.into;
                EXPECT_LE(heights.offset(shown.first), top);
                EXPECT_GE(heights.offset(shown.last), std::min(heights.total(), top + kViewHeight));
                h.settle();
            }
            h.scroll_to(0);
            EXPECT_FALSE(h.shows(c.item));
            return h.viewport.space_after();
        };
        const double unreported = run(false);
        EXPECT_DOUBLE_EQ(run(true), unreported + c.after - c.before);
    }
}

// Resizes come with every frame the item changes: measured at the page's pace, once more after
// an answer that may have been taken before the change, and never for an item that left the
// page or whose place another item took.
TEST(TimelineViewport, AResizedItemIsMeasuredAtThePagesPace) {
    Harness h(30);
    const std::size_t last = 29;
    const ItemKey key = h.items.keys()[last];
    h.grow(last);
    h.commit();
    ASSERT_EQ(h.page.asked.size(), 1u);
    ASSERT_EQ(h.page.asked.front().reason, MeasureReason::Changed);
    for (int i = 0; i < 3; ++i)
        h.viewport.item_resized(last, key, h.page);
    EXPECT_EQ(h.page.asked.size(), 1u);
    h.page.heights["m29"] = 900;
    (void)h.answer();
    ASSERT_EQ(h.page.asked.size(), 1u);
    EXPECT_EQ(h.page.asked.front().reason, MeasureReason::Resized);
    (void)h.answer();
    EXPECT_TRUE(h.page.asked.empty());
    EXPECT_DOUBLE_EQ(h.viewport.heights().height(last), 900);

    // Another item's key at that place, or a place the window no longer holds: nothing asked.
    h.viewport.item_resized(last, h.items.keys()[last - 1], h.page);
    h.messages.erase(h.messages.begin() + 10);
    h.commit();
    h.settle();
    h.viewport.item_resized(last, key, h.page);
    EXPECT_TRUE(h.page.asked.empty());
    h.viewport.item_resized(last - 1, key, h.page);
    EXPECT_EQ(h.page.asked.size(), 1u);
}

// An answer belongs to the item its element showed when asked: applied wherever that item is
// now, dropped when it has left, and no height at all (not laid out, failed) keeps what was.
TEST(TimelineViewport, AnAnswerGoesToItsItemWhereverItIsNow) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> before_answer;
        std::optional<double> answer;
        std::string item;                // whose height is checked
        std::optional<double> expected;  // none: the item is gone
    };
    const std::vector<Case> cases = {
        {"nothing moved", [](Harness&) {}, 321, "m29", 321},
        {"a message before it left", [](Harness& h) { h.messages.erase(h.messages.begin()); }, 321,
         "m29", 321},
        {"a message inserted before it",
         [](Harness& h) { h.messages.insert(h.messages.begin() + 5, text_message("b", "x")); }, 321,
         "m29", 321},
        {"the item itself left", [](Harness& h) { h.messages.erase(h.messages.begin() + 29); }, 321,
         "m29", std::nullopt},
        {"not laid out", [](Harness&) {}, 0, "m29", 50},
        {"no answer", [](Harness&) {}, std::nullopt, "m29", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(30);
        ASSERT_TRUE(h.shows("m29"));
        ASSERT_TRUE(h.shows("m0"));
        h.grow(29);
        h.commit();
        ASSERT_EQ(h.page.asked.size(), 1u);
        const double total = h.viewport.heights().total();
        c.before_answer(h);
        h.commit();
        const auto request = h.page.asked.front();
        h.page.asked.pop_front();
        EXPECT_FALSE(h.viewport.measured(request, c.answer, h.page));
        if (c.expected) {
            EXPECT_DOUBLE_EQ(h.viewport.heights().height(h.position_of(c.item)), *c.expected);
        } else {
            for (const auto& key : h.items.keys())
                EXPECT_NE(key.message_id, c.item);
            EXPECT_DOUBLE_EQ(h.viewport.heights().total(), total - 50);
        }
    }
}

// A measured height stays with its item: when a message above leaves, the space above the
// window loses that message's height, not whatever height sat at its place.
TEST(TimelineViewport, MeasuredHeightsLeaveWithTheirItems) {
    Harness h(400);
    h.page.heights["m0"] = 2000;
    h.scroll_to(0);
    h.at_bottom = true;
    h.commit();
    h.settle();
    const double above = h.viewport.space_before();
    ASSERT_GT(above, 2000);
    h.messages.erase(h.messages.begin());
    h.commit();
    h.settle();
    h.commit();
    EXPECT_DOUBLE_EQ(h.viewport.space_before(), above - 2000);
}

// Another session: nothing of the last one's items is kept, not even the height of an item
// whose key comes again.
TEST(TimelineViewport, ResetForgetsTheItemsAndTheirHeights) {
    Harness h(30);
    h.page.heights["m29"] = 300;
    h.grow(29);
    h.commit();
    h.settle();
    ASSERT_DOUBLE_EQ(h.viewport.heights().height(29), 300);

    h.viewport.reset();
    h.items = TimelineItems();
    h.in_page.clear();
    h.messages = {text_message("m29", "another session")};
    EXPECT_EQ(h.commit(), (ItemWindow{0, 1}));
    EXPECT_EQ(h.viewport.heights().size(), 1u);
    EXPECT_LT(h.viewport.heights().height(0), 300);  // estimated until measured
    EXPECT_DOUBLE_EQ(h.viewport.space_before() + h.viewport.space_after(), 0);
    h.settle();
    EXPECT_DOUBLE_EQ(h.viewport.heights().height(0), 300);
}

}  // namespace
}  // namespace telmor::pages
