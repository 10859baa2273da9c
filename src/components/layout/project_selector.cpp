/*
 * Renders the top bar's project button from the active project name and, on click, returns the
 * focused pane to its landing view.
 */
#include "chat/state/contexts.hpp"
#include "components/layout/initial.hpp"
#include "components/layout/top_bar.hpp"
#include "components/name/name_text.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {

ui::Element ProjectSelector() {
    auto app = ui::use_context<chat::AppContext>();
    auto panes = ui::use_context<chat::PaneContext>();
    auto store = ui::use_context<chat::ChatStore>();
    // An empty name shows "?" as the avatar and "Select project" as the label.
    const auto& name = app.active_project_name.read();
    return ui::button()
        .cls("project-selector")
        .on("click",
            [app, panes, store] {
                app.overlay.set(std::nullopt);
                // The layout is copied, its focused pane is given an empty session, and it is set
                // back whole rather than edited in place; the overlay and the store's active
                // session are cleared along with it.
                auto layout = panes.pane_layout.peek();
                layout.set_session(panes.focused_pane.peek(), "");
                panes.pane_layout.set(std::move(layout));
                store.active_session.set(std::nullopt);
            })
        .child(ui::span().cls("project-selector-avatar").text(upper_initial(name)))
        .child(name.empty()
                   ? ui::span().cls("project-selector-name").text("Select project")
                   : ui::span().cls("project-selector-name").child(name_text(name)).text(" ·"))
        .child(ui::span().cls("project-selector-arrow").text("▾"));
}

}  // namespace telmor::components
