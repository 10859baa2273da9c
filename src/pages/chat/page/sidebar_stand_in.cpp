/*
 * Lists the store's sessions, marking the active one. Clicking a session puts it into the focused
 * pane and makes it active. The New shell button sets the focused pane's session to a "shell-"
 * text, which SessionPane then shows as a ShellPane.
 */
#include "pages/chat/page/sidebar_stand_in.hpp"

#include "chat/state/contexts.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {

ui::Element Sidebar() {
    const auto panes = ui::use_context<chat::PaneContext>();
    const auto store = ui::use_context<chat::ChatStore>();
    const auto& active = store.active_session.read();
    auto list = ui::div().cls("sidebar-sessions");
    for (const auto& session : store.sessions.read()) {
        // The copy gives the click handler a string of its own.
        const std::string id = session.id;
        list.child(ui::div()
                       .key(id)
                       .cls("sidebar-session")
                       .cls_if("active", active && *active == id)
                       .attr("data-session-id", id)
                       .text(session.title.value_or(id))
                       .on("click", [panes, store, id] {
                           // The handler edits a copy of the layout and stores it only when
                           // set_session accepts the change. The active session is set either way.
                           auto layout = panes.pane_layout.peek();
                           if (layout.set_session(panes.focused_pane.peek(), id))
                               panes.pane_layout.set(std::move(layout));
                           store.active_session.set(id);
                       }));
    }
    // Nothing else opens a shell pane yet: the focused pane becomes one.
    auto shell = ui::button().cls("sidebar-new-shell").text("New shell").on("click", [panes] {
        const auto pane = panes.focused_pane.peek();
        auto layout = panes.pane_layout.peek();
        // For example, pane 3 becomes "shell-3", one shell id per pane. The active session is left
        // as it was.
        if (layout.set_session(pane, "shell-" + std::to_string(pane)))
            panes.pane_layout.set(std::move(layout));
    });
    return ui::div().cls("sidebar stand-in").child(std::move(list)).child(std::move(shell));
}

}  // namespace telmor::pages
