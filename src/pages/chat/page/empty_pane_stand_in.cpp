/*
 * Renders an empty pane as a short prompt to pick a session, tagged with its pane id in
 * data-pane-id.
 */
#include "pages/chat/page/empty_pane_stand_in.hpp"

#include "ui/ui.hpp"

namespace telmor::pages {

ui::Element EmptyPane(const EmptyPaneProps& p) {
    return ui::div()
        .cls("empty-pane stand-in")
        .attr("data-pane-id", std::to_string(p.pane_id))
        .child(ui::p().text("New pane: pick a session in the sidebar"));
}

}  // namespace telmor::pages
