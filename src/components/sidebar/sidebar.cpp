#include "components/sidebar/sidebar.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/sidebar/chat_list.hpp"
#include "components/sidebar/file_explorer.hpp"
#include "components/sidebar/git_panel.hpp"
#include "components/sidebar/sidebar_parts.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {

using sidebar::Contexts;
using sidebar::ModalSignals;
using sidebar::SessionMenuState;

namespace {

// SVG as markup: elements the tree creates are HTML elements, which an SVG drawing cannot be.
// Fixed markup of the program, not user text.
std::string chevron_svg(bool collapsed) {
    return std::string(
               "<svg width=\"12\" height=\"12\" viewBox=\"0 0 24 24\" fill=\"none\" "
               "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"round\"><polyline points=\"") +
           (collapsed ? "9 18 15 12 9 6" : "15 18 9 12 15 6") + "\"/></svg>";
}

void new_chat(const Contexts& c) {
    c.app.overlay.set(std::nullopt);
    auto layout = c.panes.pane_layout.peek();
    (void)layout.set_session(c.panes.focused_pane.peek(), "");
    c.panes.pane_layout.set(std::move(layout));
    c.store.active_session.set(std::nullopt);
}

std::vector<ui::Element> shell_rows(const Contexts& c) {
    std::vector<ui::Element> rows;
    const auto layout = c.panes.pane_layout.read();
    const auto focused = c.panes.focused_pane.read();
    std::size_t number = 0;
    for (auto pane : layout.all_pane_ids()) {
        const auto* session = layout.session_for_pane(pane);
        if (!session || !session->starts_with("shell-"))
            continue;
        ++number;
        rows.push_back(
            ui::div()
                .cls(pane == focused ? "session-item active" : "session-item")
                .on("click",
                    [c, pane] {
                        c.app.overlay.set(std::nullopt);
                        c.panes.focused_pane.set(pane);
                        const auto* now = c.panes.pane_layout.peek().session_for_pane(pane);
                        c.store.active_session.set(now ? std::optional<std::string>(*now)
                                                       : std::nullopt);
                    })
                .child(ui::span().cls("session-dot").attr("style", "background:var(--fg-muted);"))
                .child(ui::div()
                           .cls("session-item-content")
                           .child(ui::span()
                                      .cls("session-item-title")
                                      .text("Shell " + std::to_string(number)))
                           .child(ui::span().cls("session-item-meta").text("terminal"))));
    }
    return rows;
}

ui::Element chat_list(const Contexts& c, ui::Signal<SessionMenuState> menu) {
    auto list = ui::div().cls("sidebar-chats");
    list.children(shell_rows(c));
    const auto& sessions = c.store.sessions.read();
    const auto& project = c.app.active_project_id.read();
    const auto& active = c.store.active_session.read();
    const auto& states = c.store.session_states.read();
    auto rows = chat_list_rows(sessions, project, active, [&](const std::string& id) {
        auto found = states.find(id);
        return found != states.end() && !found->second.read().messages.empty();
    });
    if (rows.show_empty_note)
        list.child(ui::div().cls("session-empty").text("No chats yet"));
    for (const auto* session : rows.project)
        list.child(sidebar::session_row(c, *session, menu));
    if (!rows.other.empty()) {
        list.child(
            ui::div().cls("session-section-header").attr("style", "margin-top:8px;").text("Other"));
        for (const auto* session : rows.other)
            list.child(sidebar::session_row(c, *session, menu));
    }
    return list;
}

}  // namespace

ui::Element Sidebar() {
    Contexts c{
        ui::use_context<chat::AppContext>(),
        ui::use_context<chat::PaneContext>(),
        ui::use_context<chat::ChatStore>(),
        ui::this_scope(),
        ui::use_hook([] { return std::make_shared<sidebar::SidebarWork>(); }),
    };
    ModalSignals modal{ui::use_signal(false), ui::use_signal(false), ui::use_signal(std::string())};
    auto menu = ui::use_signal(SessionMenuState{});
    auto collapsed = ui::use_signal(false);

    const bool is_collapsed = collapsed.read();
    const auto mode = c.app.sidebar_mode.read();
    auto root = ui::div().cls(is_collapsed ? "session-sidebar collapsed" : "session-sidebar");

    auto header = ui::div().cls("sidebar-header");
    if (!is_collapsed)
        header.child(ui::component(Nav))
            .child(ui::div()
                       .cls("sidebar-new-btn")
                       .attr("title", "New chat")
                       .text("+")
                       .on("click", [c] { new_chat(c); }));
    header.child(ui::div()
                     .cls("sidebar-collapse-btn")
                     .attr("title", is_collapsed ? "Expand sidebar" : "Collapse sidebar")
                     .on("click", [collapsed] { collapsed.set(!collapsed.peek()); })
                     .own_html(chevron_svg(is_collapsed)));
    root.child(std::move(header));

    if (!is_collapsed && mode != chat::SidebarMode::Chats) {
        if (const auto& branch = c.app.worktree_branch.read()) {
            const bool use_worktree = c.app.use_worktree.read();
            root.child(ui::div()
                           .cls("sidebar-worktree-toggle")
                           .child(ui::button()
                                      .cls(use_worktree ? "wt-btn" : "wt-btn active")
                                      .text("dev")
                                      .on("click", [c] { c.app.use_worktree.set(false); }))
                           .child(ui::button()
                                      .cls(use_worktree ? "wt-btn active" : "wt-btn")
                                      .text("⑂ " + *branch)
                                      .on("click", [c] { c.app.use_worktree.set(true); })));
        }
    }
    if (!is_collapsed) {
        if (mode == chat::SidebarMode::Files)
            root.child(ui::div().cls("sidebar-content").child(ui::component(FileExplorer)));
        else if (mode == chat::SidebarMode::Git)
            root.child(ui::div().cls("sidebar-content").child(ui::component(GitChanges)));
        else
            root.child(chat_list(c, menu));
    }
    if (modal.show.read())
        root.child(sidebar::project_modal(c, modal));
    if (menu.read().visible)
        root.child(sidebar::session_menu(c, menu));
    return root;
}

}  // namespace telmor::components
