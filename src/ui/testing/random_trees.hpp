#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/ui.hpp"

// Random element trees for property tests and fuzzing of the renderer: plain tags, text, inner
// HTML, fragments, blanks, keys and two components that can change on their own.
namespace telmor::ui::testing {

struct Shape {
    enum Kind { Tag, Text, Html, Frag, Blank, CompA, CompB } kind = Tag;
    std::string name;  // tag, text or html
    std::string key;   // keyed when not empty
    std::vector<Shape> children;
    bool operator==(const Shape&) const = default;
};

// While set, the components of every shape show something else. The caller gives it a signal of
// its own root and resets it before that root goes.
Signal<bool>& shape_flipped();

// A choice in [0, n): a seeded generator, or the bytes of a fuzz input.
using Choose = std::function<unsigned(unsigned n)>;

// A fragment of up to five random subtrees, three levels deep.
Shape random_tree(const Choose& next);

struct HolderProps {
    Signal<Shape> shape;
    bool operator==(const HolderProps&) const = default;
};

// Renders the shape its signal holds inside a div.holder.
Element Holder(const HolderProps& p);

}  // namespace telmor::ui::testing
