/*
 * Implements the pane tree's lookups and edits by recursion over the leaf-or-split variant,
 * visiting the first child before the second. Lookups return the first match in that order, so
 * with duplicate ids or sessions the earliest leaf wins. Edits work in place: split swaps a found
 * leaf for a split of the old leaf and the new one, and close swaps a split for its surviving
 * child. PaneSplit owns its children through unique_ptr, so its copy operations build whole new
 * subtrees.
 */
#include "pane_grid/pane_node.hpp"

#include <algorithm>
#include <cmath>

namespace telmor::pane_grid {

PaneSplit::PaneSplit(PaneNode first, PaneNode second, float ratio_, SplitDirection direction_)
    : ratio(ratio_),
      direction(direction_),
      first_(std::make_unique<PaneNode>(std::move(first))),
      second_(std::make_unique<PaneNode>(std::move(second))) {}

// A deep copy: each child is copied into a new allocation, so the two splits share no nodes.
PaneSplit::PaneSplit(const PaneSplit& other)
    : ratio(other.ratio),
      direction(other.direction),
      first_(std::make_unique<PaneNode>(*other.first_)),
      second_(std::make_unique<PaneNode>(*other.second_)) {}

PaneSplit& PaneSplit::operator=(const PaneSplit& other) {
    if (this != &other) {
        // The copy is built before anything is assigned, so a throw while copying leaves *this
        // unchanged.
        PaneSplit copy(other);
        *this = std::move(copy);
    }
    return *this;
}

PaneSplit::~PaneSplit() = default;

// Ratios are compared with float ==, so two trees are equal only when their ratios are exactly the
// same.
bool operator==(const PaneSplit& a, const PaneSplit& b) {
    return a.ratio == b.ratio && a.direction == b.direction && *a.first_ == *b.first_ &&
           *a.second_ == *b.second_;
}

// Counts leaves; for example, a split of two leaves gives 2.
std::size_t PaneNode::pane_count() const {
    if (const auto* s = as_split())
        return s->first().pane_count() + s->second().pane_count();
    return 1;
}

void PaneNode::collect_ids(std::vector<PaneId>& out) const {
    if (const auto* s = as_split()) {
        s->first().collect_ids(out);
        s->second().collect_ids(out);
    } else {
        out.push_back(as_leaf()->pane_id);
    }
}

std::vector<PaneId> PaneNode::all_pane_ids() const {
    std::vector<PaneId> ids;
    collect_ids(ids);
    return ids;
}

// Follows first children down to a leaf; in split_of(split_of(leaf 5, leaf 7), leaf 3) it returns
// 5.
PaneId PaneNode::leading_pane() const {
    const PaneNode* node = this;
    while (const auto* s = node->as_split())
        node = &s->first();
    return node->as_leaf()->pane_id;
}

const std::string* PaneNode::session_for_pane(PaneId pane_id) const {
    if (const auto* leaf = as_leaf())
        return leaf->pane_id == pane_id ? &leaf->session : nullptr;
    const auto* s = as_split();
    if (const auto* found = s->first().session_for_pane(pane_id))
        return found;
    return s->second().session_for_pane(pane_id);
}

std::optional<PaneId> PaneNode::pane_for_session(std::string_view session) const {
    if (const auto* leaf = as_leaf()) {
        if (leaf->session == session)
            return leaf->pane_id;
        return std::nullopt;
    }
    const auto* s = as_split();
    if (auto found = s->first().pane_for_session(session))
        return found;
    return s->second().pane_for_session(session);
}

bool PaneNode::set_session(PaneId pane_id, std::string session) {
    auto* node = find_leaf_node(pane_id);
    // No leaf has the id: nothing changes.
    if (!node)
        return false;
    node->leaf_mut()->session = std::move(session);
    return true;
}

PaneNode* PaneNode::find_leaf_node(PaneId pane_id) {
    if (const auto* leaf = as_leaf())
        return leaf->pane_id == pane_id ? this : nullptr;
    auto* s = split_mut();
    if (auto* found = s->first().find_leaf_node(pane_id))
        return found;
    return s->second().find_leaf_node(pane_id);
}

bool PaneNode::split(PaneId pane_id, SplitDirection direction, PaneId new_pane_id,
                     std::string session) {
    auto* node = find_leaf_node(pane_id);
    if (!node)
        return false;
    // The leaf is moved out first, then its slot is overwritten by a split with the old leaf first
    // and the new leaf second, at ratio 0.5. Splitting pane 1 of the starting tree with Row and id
    // 2 gives split_of(leaf 1, leaf 2). The new id is not checked for being unused.
    PaneNode old = std::move(*node);
    *node = split_of(std::move(old), leaf(new_pane_id, std::move(session)), direction);
    return true;
}

std::optional<PaneId> PaneNode::close(PaneId pane_id) {
    auto* s = split_mut();
    // A leaf has no parent to collapse into, so closing the only pane returns nothing and keeps
    // the tree.
    if (!s)
        return std::nullopt;
    const auto* first_leaf = s->first().as_leaf();
    const auto* second_leaf = s->second().as_leaf();
    if (first_leaf && first_leaf->pane_id == pane_id) {
        // The sibling is moved out before the assignment, because assigning to *this destroys the
        // split that owns it. In split(1, split(2, 3)), closing 2 leaves split(1, 3) and returns
        // 3.
        PaneNode sibling = std::move(s->second());
        *this = std::move(sibling);
        return leading_pane();
    }
    if (second_leaf && second_leaf->pane_id == pane_id) {
        PaneNode sibling = std::move(s->first());
        *this = std::move(sibling);
        return leading_pane();
    }
    // A leaf child returns nothing, so the search goes on into the second child.
    if (auto focus = s->first().close(pane_id))
        return focus;
    return s->second().close(pane_id);
}

bool PaneNode::set_ratio_for_first_child(PaneId pane_id, float ratio) {
    // A NaN from a degenerate drag would break the layout; it is refused, not stored.
    if (std::isnan(ratio))
        return false;
    auto* s = split_mut();
    // A leaf has no ratio to set.
    if (!s)
        return false;
    // This split is checked before its children, so in split(split(4, 5), 6) pane 4 sets the outer
    // split's ratio, not the inner one's; 0.95 is stored as 0.9.
    if (s->first().leading_pane() == pane_id) {
        s->ratio = std::clamp(ratio, min_split_ratio, max_split_ratio);
        return true;
    }
    if (s->first().set_ratio_for_first_child(pane_id, ratio))
        return true;
    return s->second().set_ratio_for_first_child(pane_id, ratio);
}

}  // namespace telmor::pane_grid
