/*
 * Builds random element trees for renderer tests. random_shape draws a Shape from a Choose
 * function, and build turns a Shape into an Element by recursion, children first. The two
 * component kinds wrap a copy of their shape and read the shared shape_flipped signal, so writing
 * that signal makes those components render something else while their props stay equal. Holder
 * renders whatever Shape its signal holds, so a test can swap whole trees by writing one signal.
 */
#include "ui/testing/random_trees.hpp"

#include <fmt/format.h>

namespace telmor::ui::testing {

// A function-local static, so every CompA and CompB of every tree reads this one handle; a test
// assigns it a signal before rendering components.
Signal<bool>& shape_flipped() {
    static Signal<bool> flipped;
    return flipped;
}

namespace {

struct ShapeProps {
    Shape shape;
    bool operator==(const ShapeProps&) const = default;
};

Element build(const Shape& s);

Element CompA(const ShapeProps& p) {
    // read() subscribes this component, so a write to the flag re-renders it; flipped, CompA
    // renders nothing at all.
    if (shape_flipped()())
        return nothing();
    return build(p.shape);
}
Element CompB(const ShapeProps& p) {
    // Flipped, a fragment of two parts becomes a single text node, so the renderer must replace
    // nodes, not only update them.
    if (shape_flipped()())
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
            // The inner shape keeps the children but becomes a plain section tag, so building it
            // cannot recurse into another component. Its key is cleared because the key is set on
            // the component element below.
            Shape inner = s;
            inner.kind = Shape::Tag;
            inner.name = "section";
            inner.key.clear();
            out = component(s.kind == Shape::CompA ? CompA : CompB, ShapeProps{inner});
            break;
        }
    }
    // Set after the switch, so any kind, components included, can carry a key.
    if (!s.key.empty())
        out.key(s.key);
    return out;
}

Shape random_shape(const Choose& next, int depth) {
    Shape s;
    // At depth 0 only the first three entries of order can be drawn (Text, Blank, Html), none of
    // which gets children, so the recursion stops there.
    const unsigned kinds = depth > 0 ? 7 : 3;
    static const Shape::Kind order[] = {Shape::Text, Shape::Blank, Shape::Html, Shape::Tag,
                                        Shape::Frag, Shape::CompA, Shape::CompB};
    s.kind = order[next(kinds)];
    static const char* tags[] = {"div", "span", "p"};
    switch (s.kind) {
        case Shape::Tag:
            s.name = tags[next(3)];
            break;
        case Shape::Text:
            s.name = fmt::format("t{}", next(4));
            break;
        case Shape::Html:
            s.name = fmt::format("<b>{}</b>", next(3));
            break;
        default:
            break;
    }
    // Only six key values exist, so siblings can share a key.
    if (next(2) == 0)
        s.key = fmt::format("k{}", next(6));
    // Only kinds that build their children get any: zero to four, since next(5) is in [0, 5).
    if (depth > 0 && (s.kind == Shape::Tag || s.kind == Shape::Frag || s.kind == Shape::CompA ||
                      s.kind == Shape::CompB)) {
        const unsigned n = next(5);
        for (unsigned i = 0; i < n; ++i)
            s.children.push_back(random_shape(next, depth - 1));
    }
    return s;
}

}  // namespace

Shape random_tree(const Choose& next) {
    Shape s;
    s.kind = Shape::Frag;
    // Zero to five subtrees; with depth 3 at the top, each reaches at most four levels of shapes.
    for (unsigned i = next(6); i > 0; --i)
        s.children.push_back(random_shape(next, 3));
    return s;
}

Element Holder(const HolderProps& p) {
    // Calling p.shape() subscribes Holder, so writing a new Shape re-renders the holder.
    return div().cls("holder").child(build(p.shape()));
}

}  // namespace telmor::ui::testing
