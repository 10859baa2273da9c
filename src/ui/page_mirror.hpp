#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/host.hpp"

namespace telmor::ui {

// What the host's page holds, kept beside it from the same mutation batches, so a page that was
// loaded again (a reload, a crashed web process) can be given the whole tree at once, with the
// node ids the renderer knows. Ops on unknown ids are skipped, as the page skips them.
class PageMirror {
  public:
    PageMirror();

    void apply(const MutationBatch& batch);

    // Builds, in a page whose root container is empty, everything the applied batches built:
    // every node with its attributes, properties, styles, inner HTML and listened event types,
    // in its place and order. Nodes held outside the root are built too, left detached.
    MutationBatch rebuild() const;

    // Gives `m`, an operation that sets a value (a text, markup, an attribute, a property, a
    // style, or a new text node's text), the value its target holds now, and for markup the kind
    // set last. False when the target is gone (node, attribute, property or style).
    bool current_value(Mutation& m) const;

    // Nodes held, the root container included.
    size_t size() const { return nodes_.size(); }

  private:
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Node {
        bool is_text = false;
        std::string tag_or_text;
        Pairs attributes;
        Pairs properties;
        Pairs styles;
        bool has_inner_html = false;
        bool own_html = false;
        std::string inner_html;
        std::vector<std::string> listening;
        NodeId parent = kNoParent;
        std::vector<NodeId> children;
    };
    static constexpr NodeId kNoParent = static_cast<NodeId>(-1);

    void apply_one(const Mutation& m);
    Node* find(NodeId id);
    void detach(NodeId id, Node& node);
    // `id` is `ancestor` or lies below it.
    bool contains(NodeId ancestor, NodeId id) const;
    void forget(NodeId id);
    void build(NodeId id, NodeId parent, MutationBatch& out) const;

    std::unordered_map<NodeId, Node> nodes_;
};

}  // namespace telmor::ui
