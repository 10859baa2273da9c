/*
 * Draws the pane layout tree by recursing through PaneTreeView. A split becomes a flex row or
 * column: two wrappers sized by split_share hold nested views whose paths add "1" or "2", with a
 * divider between them whose mousedown starts a drag of that split. A leaf becomes a pane that
 * takes the focus on click, shows a close button while the layout has two or more panes, and holds
 * its SessionPane. Each render builds a PaneState from the pane and chat contexts, and the click
 * handlers pass it to focus_pane and remove_pane.
 */
#include "pages/chat/page/pane_tree_view.hpp"

#include <charconv>

#include "pages/chat/page/divider_drag.hpp"
#include "pages/chat/page/pane_commands.hpp"
#include "pages/chat/page/session_pane.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

using pane_grid::SplitDirection;

// The basis neither grows nor shrinks, and the zero minimums stop the content from pushing a child
// past its share.
std::string wrapper_style(float share) {
    return "flex:0 0 " + split_share(share) + ";min-width:0;min-height:0;overflow:hidden;";
}

ui::Element split_view(const PaneTreeViewProps& p, const pane_grid::PaneSplit& split,
                       const PaneState& state) {
    const bool row = split.direction == SplitDirection::Row;
    // The drag names its split by path, by the leading pane of the split's first child, and by
    // direction.
    DraggedSplit dragged{p.path, split.first().leading_pane(), split.direction};
    // The handler captures only the layout and the split's description, not the props or the
    // state.
    auto layout = state.panes.pane_layout;
    return ui::div()
        .cls("pane-split-container")
        .attr("id", split_container_id(p.path))
        .attr("style", std::string("display:flex;flex-direction:") + (row ? "row" : "column") +
                           ";width:100%;height:100%;")
        .child(
            ui::div()
                .attr("style", wrapper_style(split.ratio))
                .child(ui::component(
                    PaneTreeView, PaneTreeViewProps{split.first(), p.focused_pane, p.path + "1"})))
        .child(ui::div()
                   .cls(row ? "pane-divider vertical" : "pane-divider horizontal")
                   .on("mousedown",
                       [layout, dragged](ui::Event& e) {
                           // This stops the browser's default mousedown handling, such as starting
                           // a text selection, before the drag begins.
                           e.prevent_default();
                           start_divider_drag(layout, dragged);
                       }))
        .child(
            ui::div()
                .attr("style", wrapper_style(1.0f - split.ratio))
                .child(ui::component(PaneTreeView, PaneTreeViewProps{split.second(), p.focused_pane,
                                                                     p.path + "2"})));
}

ui::Element leaf_view(const PaneTreeViewProps& p, const pane_grid::PaneLeaf& leaf,
                      const PaneState& state) {
    const bool focused = leaf.pane_id == p.focused_pane;
    const auto pane = leaf.pane_id;
    // With a single pane there is no close button, so the last pane cannot be closed from here.
    const bool closable = state.panes.pane_layout.read().pane_count() >= 2;
    auto view = ui::div().cls(focused ? "pane focused" : "pane").on("click", [state, pane] {
        focus_pane(state, pane);
    });
    view.child(closable ? ui::button()
                              .cls("pane-close-btn")
                              .attr("title", "Close pane")
                              .text("\u2715")
                              .on("click",
                                  [state, pane](ui::Event& e) {
                                      // Without this, the click would also reach the pane's
                                      // handler and focus the pane being closed.
                                      e.stop_propagation();
                                      remove_pane(state, pane);
                                  })
                        : ui::nothing());
    view.child(ui::component(SessionPane, SessionPaneProps{leaf.session, leaf.pane_id, focused}));
    return view;
}

}  // namespace

std::string split_share(float share) {
    const float percent = share * 100.0f;
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float. It
    // writes no terminator, so the string is taken from [buffer, end).
    auto end = std::to_chars(buffer, buffer + sizeof buffer, percent).ptr;
    return "calc(" + std::string(buffer, end) + "% - 1px)";
}

ui::Element PaneTreeView(const PaneTreeViewProps& p) {
    const PaneState state{ui::use_context<chat::PaneContext>(), ui::use_context<chat::ChatStore>()};
    // Any node that is not a split is treated as a leaf.
    if (const auto* split = p.node.as_split())
        return split_view(p, *split, state);
    return leaf_view(p, *p.node.as_leaf(), state);
}

}  // namespace telmor::pages
