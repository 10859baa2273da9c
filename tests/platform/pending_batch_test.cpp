// What waits for the page while it applies a batch: one pending update per target, in an order
// that leaves the page as every batch applied one after the other would.
#include "platform/pending_batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mutations.hpp"
#include "ui/page_mirror.hpp"

namespace telmor::platform {
namespace {

using demo::insert;
using demo::op;
using demo::text_op;
using ui::MutationBatch;
using ui::OpCode;

// The page before the queue: a list (1) holding a block (2) with markup and a paragraph (3)
// with a text node (4); a select (5) with one option (6).
MutationBatch shown_before() {
    return {{op(OpCode::CreateElement, 1, "div"), insert(0, 1), op(OpCode::CreateElement, 2, "div"),
             text_op(OpCode::SetInnerHtml, 2, "<p>a</p>"), insert(1, 2),
             op(OpCode::CreateElement, 3, "p"), insert(1, 3), text_op(OpCode::CreateText, 4, "t"),
             insert(3, 4), op(OpCode::CreateElement, 5, "select"), insert(0, 5),
             op(OpCode::CreateElement, 6, "option"), op(OpCode::SetAttribute, 6, "value", "a"),
             insert(5, 6)}};
}

TEST(PendingBatch, ThePageEndsAsIfEveryBatchWasAppliedWithOneUpdatePerTarget) {
    struct Case {
        const char* what;
        std::vector<MutationBatch> batches;
        size_t waiting;  // operations left to send
    };
    const Case cases[] = {
        {"a block's markup, chunk after chunk",
         {{{text_op(OpCode::SetInnerHtml, 2, "<p>ab</p>")}},
          {{text_op(OpCode::SetInnerHtml, 2, "<p>abc</p>")}},
          {{text_op(OpCode::SetInnerHtml, 2, "<p>abcd</p>")}}},
         1},
        {"two texts interleaved",
         {{{text_op(OpCode::SetText, 4, "x"), text_op(OpCode::SetInnerHtml, 2, "1")}},
          {{text_op(OpCode::SetText, 4, "xy"), text_op(OpCode::SetInnerHtml, 2, "12")}}},
         2},
        {"an attribute set, changed, removed, set again; a style set and removed",
         {{{op(OpCode::SetAttribute, 3, "class", "a"), op(OpCode::SetStyle, 3, "color", "red")}},
          {{op(OpCode::SetAttribute, 3, "class", "b"), op(OpCode::RemoveStyle, 3, "color")}},
          {{op(OpCode::RemoveAttribute, 3, "class")}},
          {{op(OpCode::SetAttribute, 3, "title", "t"), op(OpCode::SetAttribute, 3, "class", "c")}}},
         3},
        {"a new block made, then grown",
         {{{op(OpCode::CreateElement, 7, "div"), text_op(OpCode::SetInnerHtml, 7, "<p>n</p>"),
            insert(1, 7)}},
          {{text_op(OpCode::SetInnerHtml, 7, "<p>ne</p>")}},
          {{text_op(OpCode::SetInnerHtml, 7, "<p>new</p>")}}},
         4},
        {"markup set, a child put into it, markup set again (which drops the child)",
         {{{text_op(OpCode::SetInnerHtml, 3, "<b>1</b>")}},
          {{op(OpCode::CreateElement, 8, "i"), insert(3, 8)}},
          {{text_op(OpCode::SetInnerHtml, 3, "<b>2</b>")}}},
         4},
        {"markup set, its former child moved out of it, markup set again",
         {{{op(OpCode::CreateElement, 8, "i"), insert(2, 8)}},
          {{text_op(OpCode::SetInnerHtml, 2, "<b>1</b>")}},
          {{insert(1, 8)}},
          {{text_op(OpCode::SetInnerHtml, 2, "<b>2</b>")}}},
         5},
        {"a text changed, its node moved, changed again",
         {{{text_op(OpCode::SetText, 4, "1")}},
          {{insert(1, 4, 2)}},
          {{text_op(OpCode::SetText, 4, "2")}}},
         3},
        {"updates of a node that is then removed go nowhere",
         {{{text_op(OpCode::SetText, 4, "1"), text_op(OpCode::SetInnerHtml, 2, "x")}},
          {{op(OpCode::Remove, 3), op(OpCode::Remove, 2)}}},
         4},
        {"a text node made, changed and removed in the queue",
         {{{text_op(OpCode::CreateText, 9, "a"), insert(3, 9, 4)}},
          {{text_op(OpCode::SetText, 9, "b")}},
          {{op(OpCode::Remove, 9)}}},
         4},
        {"a select's value before and after its options come",
         {{{op(OpCode::SetProperty, 5, "value", "a")}},
          {{op(OpCode::CreateElement, 10, "option"), op(OpCode::SetAttribute, 10, "value", "b"),
            insert(5, 10)}},
          {{op(OpCode::SetProperty, 5, "value", "b")}}},
         5},
        {"listening in between keeps both updates of the node",
         {{{op(OpCode::SetAttribute, 3, "class", "a")}},
          {{op(OpCode::Listen, 3, "click")}},
          {{op(OpCode::SetAttribute, 3, "class", "b")}}},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::PageMirror every;  // the page applying every batch
        ui::PageMirror shown;  // what the host mirrors; the queue reads values from it
        ui::PageMirror page;   // the page applying what the queue sends
        for (auto* m : {&every, &shown, &page})
            m->apply(shown_before());
        PendingBatch queue;
        for (const auto& batch : c.batches) {
            every.apply(batch);
            shown.apply(batch);
            queue.add(batch);
        }
        EXPECT_EQ(queue.size(), c.waiting);
        page.apply(queue.take(shown));
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(queue.bytes(), 0u);
        EXPECT_EQ(page.rebuild().ops, every.rebuild().ops);
    }
}

// A block streamed chunk by chunk while the page is busy: whatever the number of chunks and
// the size of the block, one operation waits and the queue holds none of the markup (a few
// kilobytes of operations replaced meanwhile, whatever the markup).
TEST(PendingBatch, AFloodOfUpdatesHoldsOneOperationAndNoneOfItsMarkup) {
    ui::PageMirror shown;
    shown.apply(shown_before());
    PendingBatch queue;
    std::string html = "<p>";
    size_t most_bytes = 0;
    for (int chunk = 0; chunk < 2000; ++chunk) {
        html += "word word word word ";
        const MutationBatch batch{{text_op(OpCode::SetInnerHtml, 2, html + "</p>")}};
        shown.apply(batch);
        queue.add(batch);
        most_bytes = std::max(most_bytes, queue.bytes());
    }
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_LT(most_bytes, 16u * 1024) << "the markup is " << html.size() << " bytes";
    const auto sent = queue.take(shown);
    ASSERT_EQ(sent.ops.size(), 1u);
    EXPECT_EQ(sent.ops[0].value, html + "</p>");
}

// New blocks keep coming (each a creation and a placing, which keep their order): the updates
// replaced by later ones leave no trace behind.
TEST(PendingBatch, ReplacedUpdatesDoNotPileUpBetweenCreations) {
    ui::PageMirror shown;
    shown.apply(shown_before());
    PendingBatch queue;
    const ui::NodeId first = 100;
    const std::size_t blocks = 200;
    const std::size_t chunks_per_block = 50;
    for (std::size_t b = 0; b < blocks; ++b) {
        const ui::NodeId id = first + static_cast<ui::NodeId>(b);
        MutationBatch make{{op(OpCode::CreateElement, id, "div"), insert(1, id)}};
        shown.apply(make);
        queue.add(make);
        for (std::size_t chunk = 0; chunk < chunks_per_block; ++chunk) {
            const MutationBatch grow{
                {text_op(OpCode::SetInnerHtml, id, std::string(100 + chunk, 'x'))}};
            shown.apply(grow);
            queue.add(grow);
        }
    }
    EXPECT_EQ(queue.size(), blocks * 3);
    EXPECT_LT(queue.bytes(), blocks * 3 * 2 * (sizeof(ui::Mutation) + 16));
    const auto sent = queue.take(shown);
    ASSERT_EQ(sent.ops.size(), blocks * 3);
    EXPECT_EQ(sent.ops.back().value, std::string(100 + chunks_per_block - 1, 'x'));
}

}  // namespace
}  // namespace telmor::platform
