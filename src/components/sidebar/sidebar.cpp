#include "components/sidebar/sidebar.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/sidebar/chat_list.hpp"
#include "components/sidebar/file_explorer.hpp"
#include "components/sidebar/git_panel.hpp"
#include "components/sidebar/sidebar_parts.hpp"
#include "ui/hooks.hpp"
#include "util/row_window.hpp"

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
                .child(ui::span().cls("session-dot").attr("style", "background:var(--text-muted);"))
                .child(ui::div()
                           .cls("session-item-content")
                           .child(ui::span()
                                      .cls("session-item-title")
                                      .text("Shell " + std::to_string(number)))
                           .child(ui::span().cls("session-item-meta").text("terminal"))));
    }
    return rows;
}

// Session rows and the "Other" header are placed by these heights (CSS px), which the list
// sets on its scroller; the header's 8 px margin comes on top of its height.
constexpr double row_height_px = 32;
constexpr double header_height_px = 24 + 8;
// Rows kept beyond each edge of the view; a scroll within them needs no render.
constexpr std::size_t overscan_rows = 30;
constexpr double default_view_px = 900;

// Where the session list is scrolled and which rows of its two parts the page holds.
struct ChatListWindow {
    util::RowView view{0, default_view_px};
    util::RowRange project;
    util::RowRange other;
    std::size_t project_count = 0;
    std::size_t other_count = 0;

    util::RowView other_view() const {
        const double above = static_cast<double>(project_count) * row_height_px +
                             (other_count > 0 ? header_height_px : 0);
        return {view.top - above, view.height};
    }
    // Chooses the rows for the current view; true when they changed.
    bool place() {
        auto project_next =
            util::next_row_range(project, project_count, row_height_px, view, overscan_rows);
        auto other_next =
            util::next_row_range(other, other_count, row_height_px, other_view(), overscan_rows);
        const bool changed = project_next != project || other_next != other;
        project = project_next;
        other = other_next;
        return changed;
    }
};

// Whether a session's state holds a message, one memo per session asked about (created on the
// first question, owned by the sidebar): a write to a session, such as a streamed chunk, re-runs
// that session's memo alone, and the list renders again only when an answer changes.
class HasMessages {
  public:
    bool read(const chat::ChatStore& store, ui::Scope& owner, const std::string& id) {
        auto it = memos_.find(id);
        if (it == memos_.end()) {
            auto memo = ui::Memo<bool>::create(owner, [store, id] {
                const auto* state = store.read_session(id);
                return state != nullptr && !state->messages.empty();
            });
            it = memos_.emplace(id, memo).first;
        }
        return it->second.read();
    }

  private:
    std::map<std::string, ui::Memo<bool>, std::less<>> memos_;
};

struct ChatListHooks {
    std::shared_ptr<ChatListWindow> window;
    ui::Signal<std::uint64_t> moved;  // bumped when a scroll needs other rows
    std::shared_ptr<HasMessages> has_messages;
};

ui::Element spacer(std::size_t rows) {
    return ui::div()
        .cls("session-spacer")
        .style("height", std::to_string(rows * static_cast<std::size_t>(row_height_px)) + "px");
}

// The rows of `range` between spacers that stand in for the rows not in the page.
void add_rows(std::vector<ui::Element>& out, const std::vector<const api::ChatSession*>& sessions,
              util::RowRange range, ui::Signal<SessionMenuState> menu) {
    out.push_back(spacer(range.first));
    for (std::size_t i = range.first; i < range.last; ++i)
        out.push_back(sidebar::session_row(*sessions[i], menu));
    out.push_back(spacer(sessions.size() - range.last));
}

// The chat list. The session rows scroll in a list of their own that holds only the rows near
// its view, so a list of any length costs the page the same.
ui::Element chat_list(const Contexts& c, ui::Signal<SessionMenuState> menu,
                      const ChatListHooks& hooks) {
    auto list = ui::div().cls("sidebar-chats");
    list.children(shell_rows(c));
    const auto& sessions = c.store.sessions.read();
    const auto& project = c.app.active_project_id.read();
    const auto& active = c.store.active_session.read();
    // The sessions' states are read through memos: this render walks every session, so it must
    // not follow each write to one.
    auto* owner = c.owner.get();
    auto rows = chat_list_rows(sessions, project, active, [&](const std::string& id) {
        return hooks.has_messages->read(c.store, *owner, id);
    });
    if (rows.show_empty_note)
        list.child(ui::div().cls("session-empty").text("No chats yet"));
    // Nothing to list: no scroller either, so an empty list is empty.
    if (rows.project.empty() && rows.other.empty())
        return list;

    hooks.moved.read();
    auto& window = *hooks.window;
    window.project_count = rows.project.size();
    window.other_count = rows.other.size();
    window.place();
    std::vector<ui::Element> scrolled;
    scrolled.reserve(window.project.size() + window.other.size() + 5);
    add_rows(scrolled, rows.project, window.project, menu);
    if (!rows.other.empty()) {
        scrolled.push_back(
            ui::div().cls("session-section-header").attr("style", "margin-top:8px;").text("Other"));
        add_rows(scrolled, rows.other, window.other, menu);
    }
    list.child(
        ui::div()
            .cls("sidebar-sessions")
            .style("--session-row-height", std::to_string(static_cast<int>(row_height_px)) + "px")
            .style("--session-header-height",
                   std::to_string(static_cast<int>(header_height_px - 8)) + "px")
            .on("scroll",
                [hooks](ui::Event& e) {
                    auto& w = *hooks.window;
                    w.view = {e.scroll_top(),
                              e.client_height() > 0 ? e.client_height() : w.view.height};
                    if (w.place())
                        hooks.moved.set(hooks.moved.peek() + 1);
                })
            // Shown again (after another mode or collapsed), the list starts at its top.
            .on_mounted([hooks](ui::ElementHandle) {
                auto& w = *hooks.window;
                w.view.top = 0;
                if (w.place())
                    hooks.moved.set(hooks.moved.peek() + 1);
            })
            .children(std::move(scrolled)));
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
    ChatListHooks list_window{ui::use_hook([] { return std::make_shared<ChatListWindow>(); }),
                              ui::use_signal(std::uint64_t{0}),
                              ui::use_hook([] { return std::make_shared<HasMessages>(); })};
    // For the rows, which are components of their own.
    ui::provide_context(c);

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
            root.child(chat_list(c, menu, list_window));
    }
    if (modal.show.read())
        root.child(sidebar::project_modal(c, modal));
    if (menu.read().visible)
        root.child(sidebar::session_menu(c, menu));
    return root;
}

}  // namespace telmor::components
