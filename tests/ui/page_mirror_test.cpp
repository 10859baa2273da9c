// A page loaded again gets the whole tree from the mirror: what it builds must equal the page
// the same batches built, node by node and with the same ids.
#include "ui/page_mirror.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "ui/testing/test_dom.hpp"

namespace telmor::ui {
namespace {

using testing::TestDom;

// Builds a mutation of any kind; child and before keep the Mutation defaults unless a caller sets
// them, as insert does.
Mutation op(OpCode code, NodeId node, std::string name = {}, std::string value = {}) {
    Mutation m;
    m.op = code;
    m.node = node;
    m.name = std::move(name);
    m.value = std::move(value);
    return m;
}
// Parent 0 is the node that every case below attaches its top-level nodes to; a move uses the same
// op as a first insertion.
Mutation insert(NodeId parent, NodeId child, NodeId before = 0) {
    Mutation m = op(OpCode::InsertBefore, parent);
    m.child = child;
    m.before = before;
    return m;
}
Mutation element(NodeId id, std::string tag) {
    return op(OpCode::CreateElement, id, std::move(tag));
}
// A text node's content goes in value and its name stays empty, matching the CreateText wire form.
Mutation text(NodeId id, std::string value) {
    return op(OpCode::CreateText, id, {}, std::move(value));
}

// Everything the page keeps of the nodes with ids below `limit`.
std::string describe(const TestDom& dom, NodeId limit) {
    // Walking the ids upward gives both pages the same order, and ids a page lacks are skipped, so
    // two descriptions match only when both pages hold the same ids in the same state.
    std::ostringstream out;
    for (NodeId id = 0; id < limit; ++id) {
        if (!dom.contains(id))
            continue;
        const auto& n = dom.node(id);
        auto listening = n.listening;
        // Sorting makes only the set of events count, not the order in which the listens arrived.
        std::sort(listening.begin(), listening.end());
        // Records text or tag, parent, whether the node hangs in the page, both properties, inner
        // HTML ("-" when unset) and the own-markup flag.
        out << id << (n.is_text ? " text " + n.text : " <" + n.tag + ">") << " in " << n.parent
            << (n.attached ? "" : " detached") << " value=" << n.value << " checked=" << n.checked
            << " html=" << n.inner_html.value_or("-") << (n.own_html ? " own" : "") << " children=";
        for (auto c : n.children)
            out << c << ",";
        out << " listens=";
        for (const auto& l : listening)
            out << l << ",";
        // Each line ends with the node's serialized markup.
        out << " " << dom.outer_html(id) << "\n";
    }
    return out.str();
}

// The batches are applied in order, each to both the page and the mirror.
struct Case {
    const char* name;
    std::vector<MutationBatch> batches;
};

TEST(PageMirror, RebuildsThePageTheBatchesBuilt) {
    // Later batches overwrite or undo what earlier ones set, so the mirror must rebuild only the
    // final state. For example, the first case ends with class "b", no title, only the color
    // style, value "typed", checked set and listeners for keydown and blur.
    const Case cases[] = {
        {"attributes, styles, properties and listeners as last set",
         {{{element(1, "input"), op(OpCode::SetAttribute, 1, "class", "a"),
            op(OpCode::SetAttribute, 1, "title", "t"), op(OpCode::SetStyle, 1, "width", "3px"),
            op(OpCode::SetStyle, 1, "color", "red"), op(OpCode::SetProperty, 1, "value", "x"),
            op(OpCode::Listen, 1, "input"), op(OpCode::Listen, 1, "keydown"), insert(0, 1)}},
          {{op(OpCode::SetAttribute, 1, "class", "b"), op(OpCode::RemoveAttribute, 1, "title"),
            op(OpCode::RemoveStyle, 1, "width"), op(OpCode::SetProperty, 1, "value", "typed"),
            op(OpCode::SetProperty, 1, "checked", "true"), op(OpCode::Unlisten, 1, "input"),
            op(OpCode::Listen, 1, "blur")}}}},
        {"texts, order and moves between parents",
         {{{element(1, "ul"), element(2, "li"), element(3, "li"), text(4, "one"), text(5, "two"),
            insert(2, 4), insert(3, 5), insert(1, 2), insert(1, 3), insert(0, 1), element(6, "div"),
            insert(0, 6)}},
          {{insert(1, 3, 2), op(OpCode::SetText, 4, "uno"), insert(6, 2)}}}},
        {"removed subtrees are gone, ids and all",
         {{{element(1, "div"), element(2, "p"), text(3, "gone"), insert(2, 3), insert(1, 2),
            insert(0, 1), element(4, "span"), insert(0, 4)}},
          {{op(OpCode::Remove, 1)}}}},
        {"inner HTML replaces the children it had",
         {{{element(1, "pre"), element(2, "b"), insert(1, 2), insert(0, 1)}},
          {{op(OpCode::SetInnerHtml, 1, {}, "<i>screen</i>")}},
          {{op(OpCode::SetInnerHtml, 1, {}, "<i>next</i>")}}}},
        {"the program's own markup stays its own, and markup from outside stays outside",
         {{{element(1, "span"), element(2, "div"), insert(0, 1), insert(0, 2),
            op(OpCode::SetOwnHtml, 1, {}, "<svg></svg>"),
            op(OpCode::SetInnerHtml, 2, {}, "<p>agent</p>")}},
          {{op(OpCode::SetInnerHtml, 1, {}, "<p>now from outside</p>"),
            op(OpCode::SetOwnHtml, 2, {}, "<svg>now ours</svg>")}}}},
        {"nodes held outside the page stay detached",
         {{{element(1, "div"), element(2, "span"), insert(1, 2), insert(0, 1)}},
          {{element(3, "aside"), text(4, "kept"), insert(3, 4), insert(3, 1)}}}},
    };
    for (const auto& c : cases) {
        // The same batches go to a live page and to the mirror; the mirror's rebuild is then
        // applied to a fresh page.
        TestDom page;
        PageMirror mirror;
        for (const auto& batch : c.batches) {
            page.apply(batch);
            mirror.apply(batch);
        }
        TestDom reloaded;
        // The rebuild is one batch that builds everything from an empty page; a reference to a
        // node it has not created yet would make apply throw.
        ASSERT_NO_THROW(reloaded.apply(mirror.rebuild())) << c.name;
        // A limit of 10 covers every id used in these cases, the highest being 6.
        EXPECT_EQ(describe(reloaded, 10), describe(page, 10)) << c.name;
        // Equal node counts show that removed subtrees leave no nodes behind, either on the
        // reloaded page or in the mirror.
        EXPECT_EQ(reloaded.size(), page.size()) << c.name;
        EXPECT_EQ(mirror.size(), page.size()) << c.name;
    }
}

TEST(PageMirror, SkipsOpsOnNodesItDoesNotHold) {
    // Starts from a div under node 0; every later op either names the unknown node 9, moves a node
    // into itself, or moves node 0.
    PageMirror mirror;
    mirror.apply({{element(1, "div"), insert(0, 1)}});
    // The snapshot is taken before any of the ops that must be skipped.
    const auto before = mirror.rebuild();
    mirror.apply({{op(OpCode::SetAttribute, 9, "class", "x"), insert(1, 9), insert(9, 1),
                   op(OpCode::Remove, 9), insert(1, 1), insert(1, 0)}});
    // Nor does it put a node inside its own subtree.
    mirror.apply({{element(2, "p"), insert(1, 2), insert(2, 1)}});
    // Removing 2 undoes the one accepted insert, so the tree is back to the snapshot.
    mirror.apply({{op(OpCode::Remove, 2)}});
    EXPECT_EQ(mirror.rebuild().ops, before.ops);
}

TEST(PageMirror, AnEmptyPageRebuildsNothing) {
    // A mirror that was never given a batch rebuilds to an empty batch.
    EXPECT_TRUE(PageMirror().rebuild().empty());
}

}  // namespace
}  // namespace telmor::ui
