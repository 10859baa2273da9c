// The UI diff: whatever trees the renderer goes between, the page it patched equals the page a
// fresh render of the current tree builds, node for node. The input is the sequence of choices
// that builds the trees and switches between them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/check.hpp"
#include "support/input.hpp"
#include "ui/testing/random_trees.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::ui {
namespace {

using testing::Holder;
using testing::HolderProps;
using testing::Shape;
using testing::TestUi;

// Components in the trees change on their own while it is set.
Signal<bool>& flipped = testing::shape_flipped();

// The fuzz input as the choices that build trees.
struct Random {
    fuzz::Input& input;
    unsigned next(unsigned n) { return input.byte() % n; }
};

Shape random_tree(Random& r) {
    return testing::random_tree([&r](unsigned n) { return r.next(n); });
}

}  // namespace
}  // namespace telmor::ui

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace telmor::ui;
    telmor::fuzz::Input input(data, size);
    Random r{input};
    Root root;
    TestUi ui;
    flipped = root.signal(false);
    auto shape = root.signal(random_tree(r));
    ui.mount(component(Holder, HolderProps{shape}));
    for (int round = 0; round < 64 && !input.empty(); ++round) {
        if (r.next(3) == 0) {
            flipped.set(!flipped.peek());
        } else {
            shape.set(random_tree(r));
        }
        ui.settle();
        const Shape current = shape.peek();
        testing::TestHost fresh;
        Root fresh_root;
        Renderer fresh_tree(fresh, component(Holder, HolderProps{fresh_root.signal(current)}));
        FUZZ_CHECK(ui.html() == fresh.dom().inner_html(kRootNode));
        FUZZ_CHECK(ui.dom().size() == fresh.dom().size());
    }
    flipped = Signal<bool>{};  // it must not outlive this run's root
    return 0;
}
