/*
 * Tests the renderer through TestUi, which mounts a component tree, settles the loop and counts
 * the batches of mutations sent to its host. Components are functions of their props wrapped by
 * component(); a component renders again when a signal it read changes, and a child whose props
 * compare equal is not rendered again. The cases cover what keyed list changes cost, skipping
 * unchanged children, streaming into a single message, diffs of element contents, fragments and
 * placeholders keeping sibling order, and writes made during render, including a view that never
 * settles.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::ui {
namespace {

using testing::by_class;
using testing::by_tag;
using testing::by_text;
using testing::TestUi;

// Opcodes that do not occur read as zero through operator[].
std::map<OpCode, int> count_ops(const MutationBatch& batch) {
    std::map<OpCode, int> counts;
    for (const auto& m : batch.ops)
        ++counts[m.op];
    return counts;
}

// ---- keyed lists -------------------------------------------------------------------------

struct ListProps {
    Signal<std::vector<std::string>> keys;
    bool operator==(const ListProps&) const = default;
};

// Each row is an li keyed by its string and holding it as text, so each key owns an li and one
// text node.
Element KeyedList(const ListProps& props) {
    Element list = ul();
    for (const auto& k : props.keys())
        list.child(li().key(k).text(k));
    return list;
}

std::vector<std::string> shown_keys(TestUi& ui) {
    std::vector<std::string> out;
    for (auto& item : ui.find_all(by_tag("li")))
        out.push_back(item.text());
    return out;
}

TEST(Renderer, KeyedChangesCostMutationsInProportionToTheChange) {
    using Keys = std::vector<std::string>;
    struct Case {
        const char* name;
        Keys next;
        int creates;  // elements and text nodes
        int inserts;  // insertions of new nodes and moves of kept ones
        int removes;
    };
    const Keys start = {"a", "b", "c", "d", "e"};
    // Each new row costs 2 creates (the li and its text) and 2 inserts (the text into the li, the
    // li into the list); each kept row that moves costs 1 insert; each removed row costs 1 remove,
    // with its subtree going along. For example, "move and insert" gives x its 2 and 2 and moves
    // one of a or b: 3 inserts. "reverse" keeps one of the five in place and moves 4.
    const Case cases[] = {
        {"append", {"a", "b", "c", "d", "e", "f"}, 2, 2, 0},
        {"prepend", {"z", "a", "b", "c", "d", "e"}, 2, 2, 0},
        {"insert in the middle", {"a", "b", "x", "c", "d", "e"}, 2, 2, 0},
        {"remove from the middle", {"a", "b", "d", "e"}, 0, 0, 1},
        {"remove several", {"b", "d"}, 0, 0, 3},
        {"move first to last", {"b", "c", "d", "e", "a"}, 0, 1, 0},
        {"move last to first", {"e", "a", "b", "c", "d"}, 0, 1, 0},
        {"swap ends", {"e", "b", "c", "d", "a"}, 0, 2, 0},
        {"reverse", {"e", "d", "c", "b", "a"}, 0, 4, 0},
        {"move and insert", {"b", "a", "x", "c", "d", "e"}, 2, 3, 0},
        {"replace all", {"v", "w"}, 4, 4, 5},
        {"clear", {}, 0, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Root root;
        TestUi ui;
        auto keys = root.signal(start);
        ui.mount(component(KeyedList, ListProps{keys}));
        auto before = ui.host().batches();
        // Captured before the change, so a kept row can be checked to be the same node afterwards.
        auto kept = ui.find_optional(by_text("c"));

        keys.set(c.next);
        ui.settle();

        EXPECT_EQ(shown_keys(ui), c.next);
        ASSERT_EQ(ui.host().batches(), before + 1) << "one batch per flush";
        auto ops = count_ops(ui.host().last_batch());
        EXPECT_EQ(ops[OpCode::CreateElement] + ops[OpCode::CreateText], c.creates);
        EXPECT_EQ(ops[OpCode::InsertBefore], c.inserts);
        EXPECT_EQ(ops[OpCode::Remove], c.removes);
        // A kept row is the same page node, not a re-creation.
        if (std::find(c.next.begin(), c.next.end(), "c") != c.next.end()) {
            EXPECT_TRUE(kept->exists());
            EXPECT_EQ(ui.find(by_text("c")).id(), kept->id());
        }
    }
}

TEST(Renderer, RandomReordersAlwaysEndInTheRenderedOrder) {
    Root root;
    TestUi ui;
    auto keys = root.signal(std::vector<std::string>{});
    ui.mount(component(KeyedList, ListProps{keys}));
    unsigned seed = 12345;
    // A fixed-seed pseudo-random generator makes every round reproducible; unsigned arithmetic
    // wraps modulo 2^32.
    auto next_random = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> next;
        // Each of the twelve keys is kept in about two rounds out of three, so keys keep entering
        // and leaving.
        for (int k = 0; k < 12; ++k) {
            if (next_random() % 3 != 0)
                next.push_back(std::to_string(k));
        }
        // A Fisher–Yates shuffle of the kept keys.
        for (size_t i = next.size(); i > 1; --i)
            std::swap(next[i - 1], next[next_random() % i]);
        keys.set(next);
        ui.settle();
        ASSERT_EQ(shown_keys(ui), next) << "round " << round;
    }
}

// ---- skipping unchanged children -----------------------------------------------------------

int row_renders = 0;

struct RowProps {
    std::string label;
    bool operator==(const RowProps&) const = default;
};

// The counter shows each time a Row function actually runs.
Element Row(const RowProps& props) {
    ++row_renders;
    return li().cls("row").text(props.label);
}

struct TableProps {
    Signal<int> tick;
    Signal<std::string> second_label;
    bool operator==(const TableProps&) const = default;
};

// Table reads tick and second_label, so a change to either renders Table again; the first row's
// props never change.
Element Table(const TableProps& props) {
    return ul()
        .attr("data-tick", std::to_string(props.tick()))
        .child(component(Row, RowProps{"first"}))
        .child(component(Row, RowProps{props.second_label()}));
}

TEST(Renderer, ChildWithEqualPropsIsNotRenderedAgain) {
    Root root;
    TestUi ui;
    auto tick = root.signal(0);
    auto label = root.signal(std::string("second"));
    row_renders = 0;
    ui.mount(component(Table, TableProps{tick, label}));
    ASSERT_EQ(row_renders, 2);

    tick.set(1);
    ui.settle();
    // Table rendered again, but both rows got props equal to the previous ones, so neither ran.
    EXPECT_EQ(row_renders, 2) << "the parent rendered, its rows' props did not change";
    EXPECT_EQ(ui.find(by_tag("ul")).attr("data-tick"), "1");

    label.set("changed");
    ui.settle();
    EXPECT_EQ(row_renders, 3) << "only the row whose props changed";
    EXPECT_EQ(ui.find_all(by_class("row")).at(1).text(), "changed");
}

// ---- streaming: one message re-renders, not the transcript ------------------------------------

int message_renders = 0;
// Counted separately from the message renders, to show that a body change does not render the
// list.
int transcript_renders = 0;

struct MessageProps {
    Signal<std::string> body;
    bool operator==(const MessageProps&) const = default;
};

Element Message(const MessageProps& props) {
    ++message_renders;
    return div().cls("message").child(p().text(props.body()));
}

struct TranscriptProps {
    // Each body is its own signal, so editing a body leaves the list signal unchanged.
    Signal<std::vector<Signal<std::string>>> messages;
    bool operator==(const TranscriptProps&) const = default;
};

// Reads only the list; each body is read inside its own Message.
Element Transcript(const TranscriptProps& props) {
    ++transcript_renders;
    Element list = div().cls("transcript");
    int i = 0;
    for (const auto& body : props.messages()) {
        // Keyed by position, so each Message keeps its node from one render to the next.
        list.child(component(Message, MessageProps{body}).key(std::to_string(i++)));
    }
    return list;
}

TEST(Renderer, AStreamedChunkRendersOneMessageAndSendsOneTextChange) {
    Root root;
    TestUi ui;
    std::vector<Signal<std::string>> bodies;
    for (int i = 0; i < 50; ++i)
        bodies.push_back(root.signal("message " + std::to_string(i)));
    auto messages = root.signal(bodies);
    message_renders = transcript_renders = 0;
    ui.mount(component(Transcript, TranscriptProps{messages}));
    ASSERT_EQ(message_renders, 50);

    // Only Message 49 read this body, so it alone renders (51 = 50 + 1), and the page gets one
    // SetText.
    bodies[49].update([](std::string& s) { s += " and more"; });
    ui.settle();

    EXPECT_EQ(transcript_renders, 1);
    EXPECT_EQ(message_renders, 51);
    const auto& batch = ui.host().last_batch();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.ops[0].op, OpCode::SetText);
    EXPECT_EQ(ui.find_all(by_class("message")).back().text(), "message 49 and more");

    // Two writes in one turn: one flush, one batch with both changes.
    const auto batches = ui.host().batches();
    // Two writes before one settle: one flush renders both messages (53 = 51 + 2).
    bodies[3].set("three");
    bodies[7].set("seven");
    ui.settle();
    EXPECT_EQ(ui.host().batches(), batches + 1);
    EXPECT_EQ(ui.host().last_batch().size(), 2u);
    EXPECT_EQ(message_renders, 53);
}

// ---- element contents ------------------------------------------------------------------------

struct Look {
    std::string cls;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<std::pair<std::string, std::string>> styles;
    std::optional<std::string> html;
    std::vector<std::string> texts;
    bool operator==(const Look&) const = default;
};

struct LookProps {
    Signal<Look> look;
    bool operator==(const LookProps&) const = default;
};

// Everything the element shows comes from the one look signal; inner HTML is set before the texts.
Element Styled(const LookProps& props) {
    const auto& look = props.look();
    Element e = div().cls(look.cls);
    for (const auto& [n, v] : look.attrs)
        e.attr(n, v);
    for (const auto& [n, v] : look.styles)
        e.style(n, v);
    if (look.html)
        e.inner_html(*look.html);
    for (const auto& t : look.texts)
        e.text(t);
    return e;
}

TEST(Renderer, ElementContentsFollowTheRender) {
    struct Case {
        const char* name;
        Look next;
        const char* html;
    };
    const Look start{"a", {{"title", "t"}, {"id", "x"}}, {{"color", "red"}}, {}, {"one", "two"}};
    // Each case changes one aspect of start. "same" sends nothing; dropping the class and the id
    // removes those attributes; swapping the style removes color and sets flex; "uno" edits the
    // first text and removes the second; inner HTML replaces the text children.
    const Case cases[] = {
        {"same", start, R"(<div class="a" id="x" title="t" style="color: red;">onetwo</div>)"},
        {"class and attribute changes",
         Look{"a b", {{"title", "u"}}, {{"color", "red"}}, {}, {"one", "two"}},
         R"(<div class="a b" title="u" style="color: red;">onetwo</div>)"},
        {"no class, style swapped",
         Look{"", {{"title", "t"}, {"id", "x"}}, {{"flex", "1"}}, {}, {"one", "two"}},
         R"(<div id="x" title="t" style="flex: 1;">onetwo</div>)"},
        {"text edited and removed",
         Look{"a", {{"title", "t"}, {"id", "x"}}, {{"color", "red"}}, {}, {"uno"}},
         R"(<div class="a" id="x" title="t" style="color: red;">uno</div>)"},
        {"inner html replaces children",
         Look{"a", {{"title", "t"}, {"id", "x"}}, {{"color", "red"}}, "<b>raw</b>", {}},
         R"(<div class="a" id="x" title="t" style="color: red;"><b>raw</b></div>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Root root;
        TestUi ui;
        auto look = root.signal(start);
        ui.mount(component(Styled, LookProps{look}));
        const auto batches = ui.host().batches();
        look.set(c.next);
        ui.settle();
        EXPECT_EQ(ui.html(), c.html);
        // An equal Look makes no batch at all.
        if (c.next == start) {
            EXPECT_EQ(ui.host().batches(), batches) << "nothing to send";
        }
        // And back again, from whatever the case left.
        look.set(start);
        ui.settle();
        EXPECT_EQ(ui.html(), cases[0].html);
    }
}

struct MarkupProps {
    Signal<bool> own;
    bool operator==(const MarkupProps&) const = default;
};

Element Markup(const MarkupProps& props) {
    const std::string html = "<b>same</b>";
    // The markup text is the same either way; only the op that carries it changes.
    return props.own() ? div().own_html(html) : div().inner_html(html);
}

// The page sanitizes markup from outside and sets the program's own as it is: the same text
// changing from one to the other must reach the page again, as the other op.
TEST(Renderer, OwnMarkupAndMarkupFromOutsideTravelAsTheirOwnOps) {
    Root root;
    TestUi ui;
    auto own = root.signal(false);
    ui.mount(component(Markup, MarkupProps{own}));
    const auto sent = [&ui](OpCode op) { return count_ops(ui.host().last_batch())[op]; };
    EXPECT_EQ(sent(OpCode::SetInnerHtml), 1);
    EXPECT_EQ(sent(OpCode::SetOwnHtml), 0);
    // Each flip sends the same markup again as the other op, even though the page shows the same
    // HTML.
    for (const bool next : {true, false}) {
        own.set(next);
        ui.settle();
        EXPECT_EQ(sent(OpCode::SetOwnHtml), next ? 1 : 0);
        EXPECT_EQ(sent(OpCode::SetInnerHtml), next ? 0 : 1);
        EXPECT_EQ(ui.html(), "<div><b>same</b></div>");
    }
}

// ---- shape changes: placeholders, fragments, components that render nothing ---------------------

struct ShapeProps {
    Signal<int> shape;
    bool operator==(const ShapeProps&) const = default;
};

// Middle renders nothing for 0, one span for 1, a fragment of two spans for 2, and a bare text
// node for anything else.
Element Middle(const ShapeProps& props) {
    switch (props.shape()) {
        case 0:
            return nothing();
        case 1:
            return span().text("one");
        case 2: {
            std::vector<Element> parts;
            parts.push_back(span().text("two"));
            parts.push_back(span().text("three"));
            return fragment(std::move(parts));
        }
        default:
            return text("bare");
    }
}

// Frame also reads shape, to drop the bar when shape is 1, so both Frame and Middle render again
// on each change.
Element Frame(const ShapeProps& props) {
    return div()
        .child(span().text("["))
        .child(component(Middle, props))
        .child(props.shape() == 1 ? nothing() : span().text("|"))
        .child(span().text("]"));
}

TEST(Renderer, PlaceholdersAndFragmentsKeepSiblingOrder) {
    Root root;
    TestUi ui;
    auto shape = root.signal(0);
    ui.mount(component(Frame, ShapeProps{shape}));
    // The steps pass from every shape to several others, including nothing to fragment and
    // fragment to nothing; the joined text shows where each sibling landed.
    const std::pair<int, const char*> steps[] = {
        {1, "[one]"},   {2, "[twothree|]"}, {0, "[|]"}, {2, "[twothree|]"},
        {3, "[bare|]"}, {1, "[one]"},       {0, "[|]"},
    };
    for (const auto& [next, shown] : steps) {
        shape.set(next);
        ui.settle();
        EXPECT_EQ(ui.root().text(), shown) << "shape " << next;
    }
    // The run ends on shape 0, where Middle adds no element, so nothing from earlier shapes may
    // remain.
    EXPECT_EQ(ui.renderer().mounted_elements(), 4u) << "div, two brackets, the bar";
}

// ---- writes during render
// ------------------------------------------------------------------------

struct EchoProps {
    Signal<int> source;
    Signal<int> echo;
    bool operator==(const EchoProps&) const = default;
};

// Subscribes to echo, which EchoWriter writes after this has rendered.
Element EchoReader(const EchoProps& props) {
    return span().cls("echo").text(std::to_string(props.echo()));
}

// Renders after its sibling reader has, and writes what the reader shows.
Element EchoWriter(const EchoProps& props) {
    int v = props.source();
    // peek keeps the writer off echo's subscribers, and the check writes only when the value
    // differs, so the writer settles.
    if (props.echo.peek() != v * 10)
        props.echo.set(v * 10);
    return span().cls("source").text(std::to_string(v));
}

Element Echo(const EchoProps& props) {
    return div().child(component(EchoReader, props)).child(component(EchoWriter, props));
}

TEST(Renderer, AWriteDuringRenderReachesAnAlreadyRenderedComponentInTheSameBatch) {
    Root root;
    TestUi ui;
    auto source = root.signal(1);
    auto echo = root.signal(0);
    ui.mount(component(Echo, EchoProps{source, echo}));
    EXPECT_EQ(ui.find(by_class("echo")).text(), "10");
    const auto batches = ui.host().batches();
    // The writer sets echo to 20 after the reader already rendered in this flush; the reader must
    // render again before the batch goes out, so only one batch is sent.
    source.set(2);
    ui.settle();
    EXPECT_EQ(ui.find(by_class("echo")).text(), "20");
    EXPECT_EQ(ui.find(by_class("source")).text(), "2");
    EXPECT_EQ(ui.host().batches(), batches + 1);
}

int runaway_renders = 0;

struct RunawayProps {
    Signal<int> n;
    bool operator==(const RunawayProps&) const = default;
};

// Writes what it reads on every render: a fault in a view, which must not hang the loop.
Element Runaway(const RunawayProps& props) {
    ++runaway_renders;
    int v = props.n();
    props.n.set(v + 1);
    return span().text(std::to_string(v));
}

TEST(Renderer, AComponentThatDirtiesItselfForeverDoesNotHangTheLoop) {
    Root root;
    TestUi ui;
    auto n = root.signal(0);
    runaway_renders = 0;
    ui.mount(component(Runaway, RunawayProps{n}));
    // Mount left nothing queued: the renderer stops re-rendering within the flush instead of
    // scheduling another.
    EXPECT_TRUE(ui.loop().run_until_idle() == 0) << "no flush keeps rescheduling itself";
    EXPECT_GT(runaway_renders, 1);
    // At most 101 renders: the first plus a bounded number of re-renders.
    EXPECT_LE(runaway_renders, 101);
    // Each render shows v and then sets v + 1, and the first shows 0, so the last render shows the
    // count minus one.
    EXPECT_EQ(ui.root().text(), std::to_string(runaway_renders - 1)) << "the last render is shown";
}

}  // namespace
}  // namespace telmor::ui
