#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace telmor::pane_grid {

using PaneId = std::uint32_t;

// Row places the children side by side (a vertical divider), Column stacks them.
enum class SplitDirection : std::uint8_t { Column = 0, Row = 1 };

inline constexpr float min_split_ratio = 0.1f;
inline constexpr float max_split_ratio = 0.9f;

class PaneNode;

// A leaf: one pane showing one session ("" is the landing view, "shell-..." a shell pane).
struct PaneLeaf {
    std::string session;
    PaneId pane_id = 0;
    friend bool operator==(const PaneLeaf&, const PaneLeaf&) = default;
};

// A split owns its two children; copying a split copies the subtrees.
struct PaneSplit {
    PaneSplit(PaneNode first, PaneNode second, float ratio, SplitDirection direction);
    PaneSplit(const PaneSplit& other);
    PaneSplit(PaneSplit&&) noexcept = default;
    PaneSplit& operator=(const PaneSplit& other);
    PaneSplit& operator=(PaneSplit&&) noexcept = default;
    ~PaneSplit();

    const PaneNode& first() const { return *first_; }
    const PaneNode& second() const { return *second_; }
    PaneNode& first() { return *first_; }
    PaneNode& second() { return *second_; }

    float ratio = 0.5f;
    SplitDirection direction = SplitDirection::Row;

    friend bool operator==(const PaneSplit& a, const PaneSplit& b);

  private:
    std::unique_ptr<PaneNode> first_;
    std::unique_ptr<PaneNode> second_;
};

// The split-pane tree of the chat page: a plain value, every operation a pure edit of it.
// Leaves are visited depth first, the first subtree before the second ("in order").
class PaneNode {
  public:
    // The tree a new window starts with: pane 1 showing the landing view.
    PaneNode() : node_(PaneLeaf{"", 1}) {}
    explicit PaneNode(PaneLeaf leaf) : node_(std::move(leaf)) {}
    explicit PaneNode(PaneSplit split) : node_(std::move(split)) {}

    static PaneNode leaf(PaneId pane_id, std::string session = {}) {
        return PaneNode(PaneLeaf{std::move(session), pane_id});
    }
    static PaneNode split_of(PaneNode first, PaneNode second, SplitDirection direction,
                             float ratio = 0.5f) {
        return PaneNode(PaneSplit(std::move(first), std::move(second), ratio, direction));
    }

    const PaneLeaf* as_leaf() const { return std::get_if<PaneLeaf>(&node_); }
    const PaneSplit* as_split() const { return std::get_if<PaneSplit>(&node_); }

    std::size_t pane_count() const;
    std::vector<PaneId> all_pane_ids() const;
    // The first leaf in order: where focus goes when this subtree takes a closed pane's place.
    PaneId leading_pane() const;

    // Read in place; copy the text to keep it.
    const std::string* session_for_pane(PaneId pane_id) const;
    std::optional<PaneId> pane_for_session(std::string_view session) const;

    bool set_session(PaneId pane_id, std::string session);
    // The new pane goes right of (Row) or below (Column) the split one.
    bool split(PaneId pane_id, SplitDirection direction, PaneId new_pane_id, std::string session);
    // Returns the pane to focus next; nothing when no such pane or it is the last one.
    std::optional<PaneId> close(PaneId pane_id);
    // Sets the ratio (clamped to 0.1..0.9) of the first split, in pre-order, whose first child
    // leads with `pane_id`.
    bool set_ratio_for_first_child(PaneId pane_id, float ratio);

    friend bool operator==(const PaneNode&, const PaneNode&) = default;

  private:
    PaneLeaf* leaf_mut() { return std::get_if<PaneLeaf>(&node_); }
    PaneSplit* split_mut() { return std::get_if<PaneSplit>(&node_); }
    void collect_ids(std::vector<PaneId>& out) const;
    PaneNode* find_leaf_node(PaneId pane_id);

    std::variant<PaneLeaf, PaneSplit> node_;
};

}  // namespace telmor::pane_grid
