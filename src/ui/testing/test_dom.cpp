/*
 * Keeps an in-memory page as a map from node id to node, changed only by applying mutation batches
 * op by op, with a check at each step. Creation adds an unattached node; InsertBefore moves a node
 * under a parent; Remove and the inner-HTML ops drop whole subtrees from the map through forget. A
 * node's parent field means something only while it is attached. The read side serializes text and
 * markup and runs queries, where find_all walks the children depth first and tests each element
 * with matches.
 */
#include "ui/testing/test_dom.hpp"

#include "base/html.hpp"
#include "ui/name_value_pairs.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace telmor::ui::testing {

// Each field that is set adds a space and a name=value part: by_tag("p").and_class("x") gives "
// tag=p class=x", and an empty query gives "".
std::string Query::describe() const {
    std::ostringstream out;
    if (tag)
        out << " tag=" << *tag;
    if (cls)
        out << " class=" << *cls;
    if (text)
        out << " text=\"" << *text << '"';
    if (attr)
        out << " [" << attr->first << "=\"" << attr->second << "\"]";
    return out.str();
}

// The root exists from the start and is marked attached, so batches can insert into kRootNode
// without creating it first.
TestDom::TestDom() {
    TestNode root;
    root.id = kRootNode;
    root.tag = "main";
    root.attached = true;
    nodes_.emplace(kRootNode, std::move(root));
}

// Every op looks its ids up here, so an id the page does not hold throws and fails the test.
const TestNode& TestDom::node(NodeId id) const {
    auto it = nodes_.find(id);
    if (it == nodes_.end())
        throw std::logic_error("no node " + std::to_string(id) + " in the page");
    return it->second;
}

TestNode& TestDom::node(NodeId id) {
    // Casts away the const added only for this call, so both overloads share one lookup and one
    // error text.
    return const_cast<TestNode&>(static_cast<const TestDom&>(*this).node(id));
}

void TestDom::apply(const MutationBatch& batch) {
    for (const auto& m : batch.ops)
        apply_one(m);
}

// Only unlinks the node from its parent; the node stays in the map and can be inserted again.
// Detaching an unattached node does nothing.
void TestDom::detach(NodeId id) {
    auto& n = node(id);
    if (!n.attached)
        return;
    auto& siblings = node(n.parent).children;
    std::erase(siblings, id);
    n.attached = false;
    n.parent = 0;
}

// Works on a copy of the child list and erases descendants before the node itself. It does not
// unlink the node from its parent, so callers detach it first or clear the parent's list.
void TestDom::forget(NodeId id) {
    auto children = node(id).children;
    for (auto c : children)
        forget(c);
    nodes_.erase(id);
}

void TestDom::apply_one(const Mutation& m) {
    switch (m.op) {
        case OpCode::CreateElement:
        case OpCode::CreateText: {
            if (nodes_.contains(m.node)) {
                throw std::logic_error("node " + std::to_string(m.node) + " created twice");
            }
            TestNode n;
            n.id = m.node;
            // Both tag and text are taken from the mutation whatever the kind; a text node keeps
            // the name and an element keeps the value.
            n.is_text = m.op == OpCode::CreateText;
            n.tag = m.name;
            n.text = m.value;
            nodes_.emplace(m.node, std::move(n));
            return;
        }
        case OpCode::SetAttribute:
            set_pair(node(m.node).attrs, m.name, m.value);
            return;
        case OpCode::RemoveAttribute:
            erase_pair(node(m.node).attrs, m.name);
            return;
        case OpCode::SetProperty: {
            auto& n = node(m.node);
            if (m.name == "value") {
                n.value = m.value;
            } else if (m.name == "checked") {
                // checked is true only for the exact string "true"; any other value clears it.
                n.checked = m.value == "true";
            } else {
                throw std::logic_error("unknown property " + m.name);
            }
            return;
        }
        case OpCode::SetText: {
            auto& n = node(m.node);
            if (!n.is_text)
                throw std::logic_error("set text on an element");
            n.text = m.value;
            return;
        }
        case OpCode::SetInnerHtml:
        case OpCode::SetOwnHtml: {
            // The old children leave the map before the raw markup takes their place, so their ids
            // become unknown.
            auto children = node(m.node).children;
            for (auto c : children)
                forget(c);
            auto& n = node(m.node);
            n.children.clear();
            n.inner_html = m.value;
            n.own_html = m.op == OpCode::SetOwnHtml;
            return;
        }
        case OpCode::SetStyle:
            set_pair(node(m.node).styles, m.name, m.value);
            return;
        case OpCode::RemoveStyle:
            erase_pair(node(m.node).styles, m.name);
            return;
        case OpCode::InsertBefore: {
            auto& parent = node(m.node);
            if (parent.is_text)
                throw std::logic_error("insert into a text node");
            // Only checks that the child exists; this throws on an unknown id.
            node(m.child);
            if (m.before == m.child)
                return;
            // Detaching first lets an attached node move. Example: children [5, 7], insert 7
            // before 5: detach leaves [5], 5 is found, the result is [7, 5]. A before of 0
            // appends.
            detach(m.child);
            auto& siblings = node(m.node).children;
            auto pos = siblings.end();
            if (m.before != 0) {
                pos = std::find(siblings.begin(), siblings.end(), m.before);
                if (pos == siblings.end()) {
                    throw std::logic_error("insert before " + std::to_string(m.before) +
                                           ", which is not a child of " + std::to_string(m.node));
                }
            }
            siblings.insert(pos, m.child);
            auto& child = node(m.child);
            child.parent = m.node;
            child.attached = true;
            // Once a child is inserted, the node no longer holds raw markup, and its children are
            // serialized instead.
            parent.inner_html.reset();
            return;
        }
        case OpCode::Remove:
            // Removing a node drops its whole subtree from the map, so size() shrinks by the
            // subtree's node count.
            detach(m.node);
            forget(m.node);
            return;
        case OpCode::Listen: {
            auto& l = node(m.node).listening;
            // Listening twice to one event name throws, as does unlistening a name that was never
            // listened to.
            if (std::find(l.begin(), l.end(), m.name) != l.end()) {
                throw std::logic_error("listening twice to " + m.name);
            }
            l.push_back(m.name);
            return;
        }
        case OpCode::Unlisten: {
            auto& l = node(m.node).listening;
            auto it = std::find(l.begin(), l.end(), m.name);
            if (it == l.end())
                throw std::logic_error("unlisten without listen: " + m.name);
            l.erase(it);
            return;
        }
    }
}

std::optional<std::string> TestDom::attr(NodeId id, const std::string& name) const {
    for (const auto& [n, v] : node(id).attrs) {
        if (n == name)
            return v;
    }
    return std::nullopt;
}

bool TestDom::has_class(NodeId id, const std::string& cls) const {
    // The class attribute is split on whitespace and each word compared exactly, so "ab" does not
    // match "a".
    auto classes = attr(id, "class");
    if (!classes)
        return false;
    std::istringstream words(*classes);
    std::string word;
    while (words >> word) {
        if (word == cls)
            return true;
    }
    return false;
}

std::string TestDom::text_content(NodeId id) const {
    const auto& n = node(id);
    if (n.is_text)
        return n.text;
    // Raw inner markup is returned as it is, tags included: "<b>1</b>" has that text content.
    if (n.inner_html)
        return *n.inner_html;
    std::string out;
    for (auto c : n.children)
        out += text_content(c);
    return out;
}

std::string TestDom::inner_html(NodeId id) const {
    const auto& n = node(id);
    if (n.inner_html)
        return *n.inner_html;
    std::string out;
    for (auto c : n.children)
        out += outer_html(c);
    return out;
}

std::string TestDom::outer_html(NodeId id) const {
    const auto& n = node(id);
    std::string out;
    // A text node has no tags; only its escaped text is returned.
    if (n.is_text) {
        html_escape_text_into(n.text, out);
        return out;
    }
    out = "<" + n.tag;
    // Sorted, so the text does not depend on the order attributes were set in.
    auto attrs = n.attrs;
    std::sort(attrs.begin(), attrs.end());
    for (const auto& [name, value] : attrs) {
        out += " " + name + "=\"";
        html_escape_into(value, out);
        out += "\"";
    }
    // Styles keep the order they were first set in, each as "name: value;": color red then width
    // 1px gives "color: red;width: 1px;".
    if (!n.styles.empty()) {
        std::string style;
        for (const auto& [name, value] : n.styles)
            style += name + ": " + value + ";";
        out += " style=\"";
        html_escape_into(style, out);
        out += "\"";
    }
    out += ">";
    out += inner_html(id);
    out += "</";
    out += n.tag;
    out += ">";
    return out;
}

bool TestDom::matches(NodeId id, const Query& q) const {
    const auto& n = node(id);
    // Text nodes never match; queries name elements only.
    if (n.is_text)
        return false;
    if (q.tag && n.tag != *q.tag)
        return false;
    if (q.cls && !has_class(id, *q.cls))
        return false;
    // attr returns nullopt for a missing attribute, which never equals the wanted value, so the
    // element does not match.
    if (q.attr && attr(id, q.attr->first) != q.attr->second)
        return false;
    if (q.text) {
        if (text_content(id) != *q.text)
            return false;
        // Text alone names the innermost element with that text, not all its ancestors.
        const bool text_only = !q.tag && !q.cls && !q.attr;
        // Example: in <div><p>hi</p></div>, by_text("hi") matches only the p, because the div has
        // an element child with the same text. With a tag, class or attribute also set, both can
        // match.
        for (auto c : text_only ? n.children : std::vector<NodeId>{}) {
            if (!node(c).is_text && text_content(c) == *q.text)
                return false;
        }
    }
    return true;
}

void TestDom::collect(NodeId at, const Query& query, std::vector<NodeId>& out) const {
    // Pre-order: each node before its descendants, which is document order; the start node itself
    // is never tested.
    for (auto c : node(at).children) {
        if (matches(c, query))
            out.push_back(c);
        collect(c, query, out);
    }
}

std::vector<NodeId> TestDom::find_all(const Query& query, NodeId root) const {
    std::vector<NodeId> out;
    collect(root, query, out);
    return out;
}

}  // namespace telmor::ui::testing
