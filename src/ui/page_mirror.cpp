/*
 * Keeps a copy of the host page's node tree by replaying the same mutations the page receives, and
 * can write the whole tree back out as one batch. apply passes each mutation to apply_one, which
 * edits a map from node id to Node. Each Node holds its tag or text, its attribute, property and
 * style pairs, its markup, its listened event types, its parent and its ordered children. build
 * walks that map to emit create, set, listen and insert operations, and current_value copies a
 * stored value back into a mutation. The root container is present from construction and is never
 * forgotten or moved.
 */
#include "ui/page_mirror.hpp"

#include "ui/name_value_pairs.hpp"

#include <algorithm>

namespace telmor::ui {
namespace {

// The child and before fields keep their Mutation defaults; callers that build an InsertBefore set
// child afterwards.
Mutation op(OpCode code, NodeId node, std::string name = {}, std::string value = {}) {
    Mutation m;
    m.op = code;
    m.node = node;
    m.name = std::move(name);
    m.value = std::move(value);
    return m;
}

}  // namespace

PageMirror::PageMirror() {
    // The root must exist before any batch, so inserts into it find a parent.
    nodes_.emplace(kRootNode, Node{});
}

PageMirror::Node* PageMirror::find(NodeId id) {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Only the link to the parent is cut; the node stays in the map. If the parent is missing, the
// parent id is simply cleared.
void PageMirror::detach(NodeId id, Node& node) {
    if (node.parent == kNoParent)
        return;
    if (Node* parent = find(node.parent))
        std::erase(parent->children, id);
    node.parent = kNoParent;
}

// Walks parent links upward until it reaches kNoParent or an id that is not in the map. For
// example, with root→a→b, contains(a, b) is true and contains(b, a) is false.
bool PageMirror::contains(NodeId ancestor, NodeId id) const {
    while (id != kNoParent) {
        if (id == ancestor)
            return true;
        auto it = nodes_.find(id);
        if (it == nodes_.end())
            return false;
        id = it->second.parent;
    }
    return false;
}

// Children are moved out before the erase, because the erase destroys their list. The parent's
// children list is left alone, so callers detach first. The root is never forgotten.
void PageMirror::forget(NodeId id) {
    auto it = nodes_.find(id);
    if (it == nodes_.end() || id == kRootNode)
        return;
    const auto children = std::move(it->second.children);
    nodes_.erase(it);
    for (NodeId child : children)
        forget(child);
}

void PageMirror::apply(const MutationBatch& batch) {
    for (const auto& m : batch.ops)
        apply_one(m);
}

void PageMirror::apply_one(const Mutation& m) {
    // A create for an id that already exists replaces its entry wholesale. The new node starts
    // empty and detached.
    if (m.op == OpCode::CreateElement || m.op == OpCode::CreateText) {
        Node node;
        node.is_text = m.op == OpCode::CreateText;
        node.tag_or_text = node.is_text ? m.value : m.name;
        nodes_.insert_or_assign(m.node, std::move(node));
        return;
    }
    Node* node = find(m.node);
    // An op on an id the mirror does not hold is dropped.
    if (node == nullptr)
        return;
    switch (m.op) {
        case OpCode::SetAttribute:
            set_pair(node->attributes, m.name, m.value);
            break;
        case OpCode::RemoveAttribute:
            erase_pair(node->attributes, m.name);
            break;
        case OpCode::SetProperty:
            set_pair(node->properties, m.name, m.value);
            break;
        case OpCode::SetText:
            node->tag_or_text = m.value;
            break;
        case OpCode::SetInnerHtml:
        case OpCode::SetOwnHtml: {
            // The list is emptied before the children are forgotten, since forget does not touch
            // the list of the node that held them. The node records which markup kind was set
            // last, so rebuild and current_value replay that kind.
            const auto children = std::move(node->children);
            node->children.clear();
            node->has_inner_html = true;
            node->own_html = m.op == OpCode::SetOwnHtml;
            node->inner_html = m.value;
            for (NodeId child : children)
                forget(child);
            break;
        }
        case OpCode::SetStyle:
            set_pair(node->styles, m.name, m.value);
            break;
        case OpCode::RemoveStyle:
            erase_pair(node->styles, m.name);
            break;
        case OpCode::InsertBefore: {
            Node* child = find(m.child);
            // This also drops a move into the node's own subtree. For example, with root→a→b,
            // InsertBefore(node=b, child=a) is refused, as is an unknown child or the root.
            if (child == nullptr || m.child == kRootNode || contains(m.child, m.node))
                return;  // the page refuses to put a node inside itself
            // Detaching first keeps a moved node in exactly one children list, even when it moves
            // within the same parent.
            detach(m.child, *child);
            auto& siblings = node->children;
            // A `before` of 0 appends. A `before` that is not among the siblings also gives end(),
            // so the node is appended.
            auto at = m.before == 0 ? siblings.end()
                                    : std::find(siblings.begin(), siblings.end(), m.before);
            siblings.insert(at, m.child);
            child->parent = m.node;
            break;
        }
        case OpCode::Remove:
            detach(m.node, *node);
            forget(m.node);
            break;
        case OpCode::Listen:
            // Listen is deduplicated, so one Unlisten removes a type however many times it was
            // listened.
            if (std::find(node->listening.begin(), node->listening.end(), m.name) ==
                node->listening.end()) {
                node->listening.push_back(m.name);
            }
            break;
        case OpCode::Unlisten:
            std::erase(node->listening, m.name);
            break;
        case OpCode::CreateElement:
        case OpCode::CreateText:
            break;
    }
}

// CreateText and SetText only read text nodes. For markup, the op is rewritten to the kind set
// last: a SetInnerHtml asked of a node that last got SetOwnHtml comes back as SetOwnHtml. Inserts,
// removes and listens give false.
bool PageMirror::current_value(Mutation& m) const {
    auto it = nodes_.find(m.node);
    if (it == nodes_.end())
        return false;
    const Node& node = it->second;
    const auto pick = [&](const Pairs& pairs) {
        for (const auto& [name, value] : pairs) {
            if (name == m.name) {
                m.value = value;
                return true;
            }
        }
        return false;
    };
    switch (m.op) {
        case OpCode::CreateText:
        case OpCode::SetText:
            if (!node.is_text)
                return false;
            m.value = node.tag_or_text;
            return true;
        case OpCode::SetInnerHtml:
        case OpCode::SetOwnHtml:
            if (!node.has_inner_html)
                return false;
            m.op = node.own_html ? OpCode::SetOwnHtml : OpCode::SetInnerHtml;
            m.value = node.inner_html;
            return true;
        case OpCode::SetAttribute:
            return pick(node.attributes);
        case OpCode::SetProperty:
            return pick(node.properties);
        case OpCode::SetStyle:
            return pick(node.styles);
        default:
            return false;
    }
}

// Each node is created and filled, then its children are built, and its own InsertBefore comes
// last. So every subtree is assembled detached and attached whole. Inserts use before = 0, which
// appends them and reproduces the children's order. The root gets no create or insert because the
// page already has it.
void PageMirror::build(NodeId id, NodeId parent, MutationBatch& out) const {
    const Node& node = nodes_.at(id);
    if (id != kRootNode) {
        out.ops.push_back(node.is_text ? op(OpCode::CreateText, id, {}, node.tag_or_text)
                                       : op(OpCode::CreateElement, id, node.tag_or_text));
    }
    for (const auto& [name, value] : node.attributes)
        out.ops.push_back(op(OpCode::SetAttribute, id, name, value));
    for (const auto& [name, value] : node.styles)
        out.ops.push_back(op(OpCode::SetStyle, id, name, value));
    if (node.has_inner_html)
        out.ops.push_back(
            op(node.own_html ? OpCode::SetOwnHtml : OpCode::SetInnerHtml, id, {}, node.inner_html));
    for (const auto& type : node.listening)
        out.ops.push_back(op(OpCode::Listen, id, type));
    for (NodeId child : node.children)
        build(child, id, out);
    // Properties after the children: a select's value needs its options.
    for (const auto& [name, value] : node.properties)
        out.ops.push_back(op(OpCode::SetProperty, id, name, value));
    if (id != kRootNode && parent != kNoParent) {
        Mutation insert = op(OpCode::InsertBefore, parent);
        insert.child = id;
        out.ops.push_back(std::move(insert));
    }
}

MutationBatch PageMirror::rebuild() const {
    MutationBatch out;
    build(kRootNode, kNoParent, out);
    // Nodes created but never inserted are built as separate detached trees. Their order follows
    // the unordered map, so it is unspecified.
    for (const auto& [id, node] : nodes_) {
        if (id != kRootNode && node.parent == kNoParent)
            build(id, kNoParent, out);
    }
    return out;
}

}  // namespace telmor::ui
