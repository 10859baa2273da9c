#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/page_mirror.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

// Whatever two trees the renderer goes between, the page it patched must equal the page a fresh
// render of the second tree builds.
namespace telmor::ui {
namespace {

using testing::TestUi;

struct Shape {
    enum Kind { Tag, Text, Html, Frag, Blank, CompA, CompB } kind = Tag;
    std::string name;  // tag, text or html
    std::string key;   // keyed when not empty
    std::vector<Shape> children;
    bool operator==(const Shape&) const = default;
};

struct ShapeProps {
    Shape shape;
    bool operator==(const ShapeProps&) const = default;
};

Element build(const Shape& s);

// Components also change on their own: while it is set, they show something else.
Signal<bool> flipped;

Element CompA(const ShapeProps& p) {
    if (flipped())
        return nothing();
    return build(p.shape);
}
Element CompB(const ShapeProps& p) {
    if (flipped())
        return text("flipped");
    std::vector<Element> out;
    out.push_back(build(p.shape));
    out.push_back(text("b"));
    return fragment(std::move(out));
}

Element build(const Shape& s) {
    Element out;
    std::vector<Element> kids;
    for (const auto& c : s.children)
        kids.push_back(build(c));
    switch (s.kind) {
        case Shape::Tag:
            out = el(s.name).children(std::move(kids));
            break;
        case Shape::Text:
            out = text(s.name);
            break;
        case Shape::Html:
            out = div().inner_html(s.name);
            break;
        case Shape::Frag:
            out = fragment(std::move(kids));
            break;
        case Shape::Blank:
            out = nothing();
            break;
        case Shape::CompA:
        case Shape::CompB: {
            Shape inner = s;
            inner.kind = Shape::Tag;
            inner.name = "section";
            inner.key.clear();
            out = component(s.kind == Shape::CompA ? CompA : CompB, ShapeProps{inner});
            break;
        }
    }
    if (!s.key.empty())
        out.key(s.key);
    return out;
}

struct Random {
    unsigned seed;
    unsigned next(unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
};

Shape random_shape(Random& r, int depth) {
    Shape s;
    const unsigned kinds = depth > 0 ? 7 : 3;
    static const Shape::Kind order[] = {Shape::Text, Shape::Blank, Shape::Html, Shape::Tag,
                                        Shape::Frag, Shape::CompA, Shape::CompB};
    s.kind = order[r.next(kinds)];
    static const char* tags[] = {"div", "span", "p"};
    switch (s.kind) {
        case Shape::Tag:
            s.name = tags[r.next(3)];
            break;
        case Shape::Text:
            s.name = "t" + std::to_string(r.next(4));
            break;
        case Shape::Html:
            s.name = "<b>" + std::to_string(r.next(3)) + "</b>";
            break;
        default:
            break;
    }
    if (r.next(2) == 0)
        s.key = "k" + std::to_string(r.next(6));
    if (depth > 0 && (s.kind == Shape::Tag || s.kind == Shape::Frag || s.kind == Shape::CompA ||
                      s.kind == Shape::CompB)) {
        const unsigned n = r.next(5);
        for (unsigned i = 0; i < n; ++i)
            s.children.push_back(random_shape(r, depth - 1));
    }
    return s;
}

struct HolderProps {
    Signal<Shape> shape;
    bool operator==(const HolderProps&) const = default;
};

Element Holder(const HolderProps& p) {
    return div().cls("holder").child(build(p.shape()));
}

Shape random_tree(Random& r) {
    Shape s;
    s.kind = Shape::Frag;
    for (unsigned i = r.next(6); i > 0; --i)
        s.children.push_back(random_shape(r, 3));
    return s;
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
