#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/page_mirror.hpp"
#include "ui/testing/random_trees.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

// Whatever two trees the renderer goes between, the page it patched must equal the page a fresh
// render of the second tree builds.
namespace telmor::ui {
namespace {

using testing::Holder;
using testing::HolderProps;
using testing::Shape;
using testing::TestUi;

// Components in the trees change on their own while it is set.
Signal<bool>& flipped = testing::shape_flipped();

struct Random {
    unsigned seed;
    unsigned next(unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
};

Shape random_tree(Random& r) {
    return testing::random_tree([&r](unsigned n) { return r.next(n); });
}

TEST(RendererDiff, APatchedPageEqualsAFreshRenderOfTheNewTree) {
    Random r{7};
    Root root;
    // A page loaded again is given the tree from a mirror of the batches: it must equal the page.
    // Declared before the page, which still hands it the unmount's batch as it goes.
    PageMirror mirror;
    TestUi ui;
    flipped = root.signal(false);
    auto shape = root.signal(random_tree(r));
    ui.host().on_apply([&](const MutationBatch& batch) { mirror.apply(batch); });
    ui.mount(component(Holder, HolderProps{shape}));
    // One page patched from tree to tree, so leftovers of earlier patches show up too.
    for (int round = 0; round < 2000; ++round) {
        Shape next = random_tree(r);
        if (r.next(3) == 0) {
            flipped.set(!flipped.peek());
        } else {
            shape.set(next);
        }
        next = shape.peek();
        ui.settle();
        testing::TestHost fresh;
        Root fresh_root;
        Renderer fresh_tree(fresh, component(Holder, HolderProps{fresh_root.signal(next)}));
        ASSERT_EQ(ui.html(), fresh.dom().inner_html(kRootNode)) << "round " << round;
        ASSERT_EQ(ui.dom().size(), fresh.dom().size())
            << "round " << round << ": the page holds nodes the tree no longer shows";
        testing::TestDom reloaded;
        reloaded.apply(mirror.rebuild());
        ASSERT_EQ(reloaded.inner_html(kRootNode), ui.html()) << "round " << round;
        ASSERT_EQ(reloaded.size(), ui.dom().size()) << "round " << round;
    }
}

}  // namespace
}  // namespace telmor::ui
