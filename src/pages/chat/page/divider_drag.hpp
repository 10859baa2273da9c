#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pane_grid/pane_node.hpp"
#include "ui/host.hpp"
#include "ui/signal.hpp"

// Dragging a split's divider. The page moves the divider itself while the button is held (no
// round trip per mouse move); the tree takes the final ratio once, when the drag has ended.
// Each drag keeps its own record in the page, started empty on the press, so a press without
// movement stores nothing and two drags never read each other's ratio.
namespace telmor::pages {

// The id of a split's container: "split-" and its path in the tree ("root" for the root).
std::string split_container_id(std::string_view path);

// The script run on the press: follows the pointer over the container `container_id`, drawing
// the two wrappers, until the button is released. `drag` names this drag's record.
std::string divider_drag_script(std::string_view container_id, bool vertical, std::uint64_t drag);
// The script the poll runs: "dragging" while the button is held, then the last ratio drawn
// (null when the pointer never moved), once; the record is gone afterwards.
std::string divider_poll_script(std::uint64_t drag);

struct DragGoesOn {};
struct DragEnded {
    std::optional<float> ratio;  // clamped to the split's range; none: keep the ratio
};
// What a poll's answer means. A failed or unexpected answer ends the drag without a ratio.
std::variant<DragGoesOn, DragEnded> read_drag_poll(const ui::ScriptResult& answer);

// The split the drag belongs to: its path, and what it was when pressed, so that a tree that
// changed shape meanwhile does not give the ratio to another split.
struct DraggedSplit {
    std::string path;
    pane_grid::PaneId leading_pane = 0;
    pane_grid::SplitDirection direction{};
};
// Stores the ratio in the dragged split; false when the tree no longer has it.
bool store_drag_ratio(pane_grid::PaneNode& layout, const DraggedSplit& split, float ratio);

// From the divider's mouse-down handler: starts the page script and the poll (a task of the
// running component).
void start_divider_drag(ui::Signal<pane_grid::PaneNode> layout, DraggedSplit split);

}  // namespace telmor::pages
