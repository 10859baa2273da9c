/*
 * Chooses a pane's view from its session text: the landing view, a shell, or a chat. Each call
 * logs its inputs before routing.
 */
#include "pages/chat/page/session_pane.hpp"

#include "base/log/logger.hpp"
#include "pages/chat/chat_pane/chat_pane.hpp"
#include "pages/chat/landing/empty_pane.hpp"
#include "pages/chat/shell_pane/shell_pane.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {

PaneKind pane_kind(std::string_view session_id) {
    if (session_id.empty())
        return PaneKind::Landing;
    // This matches the ids the sidebar's New shell button writes ("shell-" followed by the pane
    // id).
    if (session_id.starts_with("shell-"))
        return PaneKind::Shell;
    return PaneKind::Chat;
}

ui::Element SessionPane(const SessionPaneProps& p) {
    // Warning level so that a pane showing the wrong view can be traced in a default log.
    LOG_WARN("telmor::pages::session_pane", "SESSION_PANE: routing",
             log::field("session_id", p.session_id),
             log::field("pane_id", static_cast<unsigned long long>(p.pane_id)),
             log::field("is_empty", p.session_id.empty()));
    // Only the chat view receives the session text and the focus flag. Chat leaves the switch, so
    // any other value also ends in ChatPane.
    switch (pane_kind(p.session_id)) {
        case PaneKind::Landing:
            return ui::component(EmptyPane, EmptyPaneProps{p.pane_id});
        case PaneKind::Shell:
            return ui::component(ShellPane, ShellPaneProps{p.pane_id});
        case PaneKind::Chat:
            break;
    }
    return ui::component(ChatPane, ChatPaneProps{p.session_id, p.pane_id, p.focused});
}

}  // namespace telmor::pages
