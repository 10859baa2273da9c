#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/host.hpp"

// An in-memory DOM that applies mutation batches exactly as the page does, and checks them:
// an op on an unknown id, a duplicate id or an insertion before a non-child throws, so a
// renderer fault fails the test that caused it.
namespace telmor::ui::testing {

struct TestNode {
    NodeId id = 0;
    bool is_text = false;
    std::string tag;                                         // elements
    std::string text;                                        // text nodes
    std::vector<std::pair<std::string, std::string>> attrs;  // in the order first set
    std::vector<std::pair<std::string, std::string>> styles;
    std::string value;
    bool checked = false;
    std::optional<std::string> inner_html;  // raw, as set
    bool own_html = false;                  // set as the program's own markup (not sanitized)
    std::vector<std::string> listening;
    NodeId parent = 0;
    bool attached = false;  // has a parent
    std::vector<NodeId> children;
};

// What to look for; every field set must match. Build with the by_* functions and chain.
struct Query {
    std::optional<std::string> tag;
    std::optional<std::string> cls;
    std::optional<std::string> text;
    std::optional<std::pair<std::string, std::string>> attr;

    Query&& and_tag(std::string t) && {
        tag = std::move(t);
        return std::move(*this);
    }
    Query&& and_class(std::string c) && {
        cls = std::move(c);
        return std::move(*this);
    }
    Query&& and_text(std::string t) && {
        text = std::move(t);
        return std::move(*this);
    }
    Query&& and_attr(std::string name, std::string value) && {
        attr = std::make_pair(std::move(name), std::move(value));
        return std::move(*this);
    }
    std::string describe() const;
};

inline Query by_tag(std::string t) {
    return Query{}.and_tag(std::move(t));
}
// One class among the element's classes.
inline Query by_class(std::string c) {
    return Query{}.and_class(std::move(c));
}
// The element's whole text content, exactly; the innermost such element matches.
inline Query by_text(std::string t) {
    return Query{}.and_text(std::move(t));
}
inline Query by_attr(std::string name, std::string value) {
    return Query{}.and_attr(std::move(name), std::move(value));
}

class TestDom {
  public:
    TestDom();

    void apply(const MutationBatch& batch);

    bool contains(NodeId id) const { return nodes_.contains(id); }
    const TestNode& node(NodeId id) const;
    TestNode& node(NodeId id);

    // Element ids under `root` (not `root` itself), in document order.
    std::vector<NodeId> find_all(const Query& query, NodeId root = kRootNode) const;
    bool matches(NodeId id, const Query& query) const;

    std::string text_content(NodeId id) const;
    std::string inner_html(NodeId id) const;
    std::string outer_html(NodeId id) const;
    std::optional<std::string> attr(NodeId id, const std::string& name) const;
    bool has_class(NodeId id, const std::string& cls) const;

    // Nodes the page holds (attached or not); every one of them is forgotten on removal.
    size_t size() const { return nodes_.size(); }

  private:
    void apply_one(const Mutation& m);
    void forget(NodeId id);
    void detach(NodeId id);
    void collect(NodeId at, const Query& query, std::vector<NodeId>& out) const;

    std::unordered_map<NodeId, TestNode> nodes_;
};

}  // namespace telmor::ui::testing
