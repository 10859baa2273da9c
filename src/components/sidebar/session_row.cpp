/*
 * Renders one sidebar row per session and the session context menu, and runs their actions as
 * tasks spawned on the sidebar scope. A row click makes the session active and either focuses the
 * pane already showing it or puts it in the focused pane. It loads the history only when the store
 * holds no state for the session, and refreshes the workflow context on every click. Menu commands
 * take the session id from the menu signal, hide the menu, then export, copy or delete. History
 * loads take a per-session ticket from the shared work state, so only the latest load for a
 * session is applied.
 */
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/load_generation.hpp"
#include "base/runtime/timers.hpp"
#include "base/utf8.hpp"
#include "chat/agents.hpp"
#include "chat/state/session_view.hpp"
#include "chat/workflow_context.hpp"
#include "components/name/name_text.hpp"
#include "components/sidebar/session_history.hpp"
#include "components/sidebar/session_menu.hpp"
#include "components/sidebar/sidebar_parts.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"

namespace telmor::components::sidebar {
namespace {

using namespace std::chrono_literals;

// The delay between writing the merged history and scrolling the chat to its end.
constexpr auto scroll_after = 50ms;
constexpr const char* scroll_to_end =
    "document.querySelectorAll('.chat-messages').forEach(el=>el.scrollTo({top:el.scrollHeight,"
    "behavior:'instant'}))";

void load_history(const Contexts& c, std::string session_id, ui::Page page) {
    // Each load of the same session takes a newer ticket, and a reply that arrives after a newer
    // load began is dropped.
    auto ticket = c.work->history_loads.begin(session_id);
    c.owner.spawn([c, session_id, ticket, page, client = c.app.client.peek()]() -> rt::Task<void> {
        auto request = history_request(session_id);
        auto outcome = co_await client.action(request.action, request.params);
        if (!c.work->history_loads.is_current(session_id, ticket))
            co_return;
        auto messages = read_history(outcome);
        if (!messages) {
            // Kept in the work state so a later success can tell whether the banner still shows
            // this loader's message.
            c.work->history_banner = "Failed to load history: " + messages.error();
            c.store.error_banner.set(c.work->history_banner);
            co_return;
        }
        // Merged with whatever the session gained meanwhile (a message sent, a stream begun).
        auto access = c.store.access();
        std::optional<chat::SessionState> stored;
        if (const auto* now = access.find_session(session_id))
            stored = *now;
        auto merged = merge_history(stored, std::move(*messages));
        // A session that has no state yet gets one created here with the merged messages.
        access.edit_or_create_session(
            session_id, [&](chat::SessionState& state) { state = std::move(merged); });
        // The banner is checked after the scroll, against whatever it shows by then.
        co_await rt::sleep_for(scroll_after);
        (void)co_await page.eval(scroll_to_end);
        auto banner = banner_after_success(c.store.error_banner.peek(), c.work->history_banner);
        c.store.error_banner.set(std::move(banner));
    });
}

void load_context(const Contexts& c, std::string session_id) {
    c.owner.spawn([c, session_id, client = c.app.client.peek()]() -> rt::Task<void> {
        auto request = context_request(session_id);
        auto outcome = co_await client.action(request.action, request.params);
        // A failed request or an answer without data leaves the stored context as it was.
        if (!outcome || !outcome->data)
            co_return;
        auto context = chat::WorkflowContext::from_api(*outcome->data);
        // The key joins this process's id and the session id, for example "4242-abc".
        auto key = std::to_string(::getpid()) + "-" + session_id;
        c.store.workflow_contexts.update(
            [&](chat::WorkflowContexts& map) { map.insert_or_assign(key, std::move(context)); });
    });
}

void open_session(const Contexts& c, const std::string& session_id, ui::Page page) {
    c.app.overlay.set(std::nullopt);
    c.store.active_session.set(session_id);
    auto layout = c.panes.pane_layout.peek();
    // A session already shown in some pane gets that pane focused rather than appearing twice.
    if (auto pane = layout.pane_for_session(session_id)) {
        c.panes.focused_pane.set(*pane);
    } else {
        (void)layout.set_session(c.panes.focused_pane.peek(), session_id);
        c.panes.pane_layout.set(std::move(layout));
    }
    // A session that already has stored state skips the history load.
    if (!c.store.access().find_session(session_id))
        load_history(c, session_id, page);
    load_context(c, session_id);
}

void copy_to_clipboard(const Contexts& c, ui::Page page, std::string text) {
    // The script is built before the spawn, so the task holds only the page and the finished
    // script.
    c.owner.spawn([page, script = clipboard_script(text)]() -> rt::Task<void> {
        (void)co_await page.eval(script);
    });
}

void export_markdown(const Contexts& c, const std::string& session_id, ui::Page page) {
    c.owner.spawn([c, session_id, page, client = c.app.client.peek()]() -> rt::Task<void> {
        auto request = export_request(session_id);
        auto outcome = co_await client.action(request.action, request.params);
        // Nothing is copied when the export fails or its answer lacks a string markdown member.
        if (!outcome || !outcome->data || !outcome->data->is_object())
            co_return;
        auto markdown = outcome->data->find("markdown");
        if (markdown == outcome->data->end() || !markdown->is_string())
            co_return;
        auto script = clipboard_script(markdown->get<std::string>());
        (void)co_await page.eval(script);
    });
}

void delete_session(const Contexts& c, const std::string& session_id) {
    c.owner.spawn([c, session_id, client = c.app.client.peek()]() -> rt::Task<void> {
        auto request = delete_session_request(session_id);
        auto outcome = co_await client.action(request.action, request.params);
        // The local list and state change only after the agent confirms the delete.
        if (!outcome || !outcome->success)
            co_return;
        c.store.sessions.update([&](std::vector<api::ChatSession>& sessions) {
            std::erase_if(sessions, [&](const api::ChatSession& s) { return s.id == session_id; });
        });
        c.store.session_states.update(
            [&](chat::SessionSignals& states) { states.erase(session_id); });
        // If the deleted session was active, no session stays active and the focused pane is
        // emptied, as a new chat does.
        if (c.store.active_session.peek() == session_id) {
            c.store.active_session.set(std::nullopt);
            auto layout = c.panes.pane_layout.peek();
            (void)layout.set_session(c.panes.focused_pane.peek(), "");
            c.panes.pane_layout.set(std::move(layout));
        }
    });
}

// The column shows a few dozen characters and cuts the rest; a title of any length costs the
// page no more than this.
constexpr std::size_t title_bytes_shown = 512;

std::string shown_title(const std::optional<std::string>& title) {
    // An untitled session shows "New Chat"; a long title is cut to 512 bytes at a character
    // boundary.
    if (!title)
        return "New Chat";
    return std::string(utf8_prefix(*title, title_bytes_shown));
}

}  // namespace

// A row is a component of its own: what it shows of the session's state (the busy dot) is read
// here, so a write to the session (each streamed chunk) reaches this row at most, and only
// when the dot comes or goes.
ui::Element SessionRow(const SessionRowProps& p) {
    const auto c = ui::use_context<Contexts>();
    const bool busy = chat::use_session_streaming(c.store, p.id);
    const auto& active = c.store.active_session.read();
    auto meta = ui::span()
                    .cls("session-item-meta")
                    .text(std::string(chat::agent_name_for_model(p.agent_model)));
    auto content = ui::div()
                       .cls("session-item-content")
                       .child(ui::span().cls("session-item-title").child(name_text(p.title)))
                       .child(std::move(meta));
    if (busy)
        content.child(ui::span().cls("session-busy-dot"));
    // Copied out so the context-menu handler captures the signal itself, not the props.
    const auto menu = p.menu;
    return ui::div()
        .cls(active == p.id ? "session-item active" : "session-item")
        .key(p.id)
        .on("click", [c, id = p.id, page = ui::use_page()] { open_session(c, id, page); })
        .on("contextmenu",
            [menu, id = p.id](ui::Event& e) {
                // Suppresses the page's own context menu; the click position places this one.
                e.prevent_default();
                menu.set(SessionMenuState{id, e.client_x(), e.client_y(), true});
            })
        .child(ui::span()
                   .cls("session-dot")
                   .attr("style",
                         "background:" + std::string(chat::agent_color_for_model(p.agent_model)) +
                             ";"))
        .child(std::move(content));
}

// Keyed by session id, so rows stay matched to their sessions when the list changes.
ui::Element session_row(const api::ChatSession& session, ui::Signal<SessionMenuState> menu) {
    return ui::component(SessionRow, SessionRowProps{session.id, shown_title(session.title),
                                                     session.agent_model, menu})
        .key(session.id);
}

ui::Element session_menu(const Contexts& c, ui::Signal<SessionMenuState> menu) {
    const auto& shown = menu.read();
    auto page = ui::use_page();
    // Each command reads the id before hiding the menu, because the reset replaces the state that
    // holds it.
    auto command = [c, menu, page](const char* label, const char* css, auto act) {
        return ui::button().cls(css).text(label).on("click", [c, menu, page, act] {
            auto id = menu.peek().session_id;
            menu.set(SessionMenuState{});
            act(c, id, page);
        });
    };
    std::vector<ui::Element> parts;
    // A backdrop click hides the menu without running a command.
    parts.push_back(
        ui::div().cls("ctx-menu-backdrop").on("click", [menu] { menu.set(SessionMenuState{}); }));
    parts.push_back(ui::div()
                        .cls("ctx-menu")
                        .attr("style", menu_style(shown.x, shown.y))
                        .child(command("Export as Markdown", "ctx-menu-item",
                                       [](const Contexts& cc, const std::string& id, ui::Page p) {
                                           export_markdown(cc, id, p);
                                       }))
                        .child(command("Copy Chat ID", "ctx-menu-item",
                                       [](const Contexts& cc, const std::string& id, ui::Page p) {
                                           copy_to_clipboard(cc, p, id);
                                       }))
                        .child(ui::div().cls("ctx-menu-sep"))
                        .child(command("Delete", "ctx-menu-item danger",
                                       [](const Contexts& cc, const std::string& id, ui::Page) {
                                           delete_session(cc, id);
                                       })));
    return ui::fragment(std::move(parts));
}

}  // namespace telmor::components::sidebar
