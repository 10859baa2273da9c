/*
 * Lays out one session's chat panel from child components wired through signals created here. The
 * attachment list is shared by drops on the panel and by the input area; the four menu signals go
 * to both the message list and the context menu; the scroll controller goes to the list, the pill
 * and the input area. The panel itself handles Escape to cancel a streaming session, and the drag
 * events that add dropped files.
 */
#include "pages/chat/chat_pane/chat_pane.hpp"

#include <unistd.h>

#include "chat/agents.hpp"
#include "chat/send/send_message.hpp"
#include "chat/state/contexts.hpp"
#include "chat/state/session_view.hpp"
#include "pages/chat/chat_pane/dropped_files.hpp"
#include "pages/chat/composer/input_area.hpp"
#include "pages/chat/timeline/message_list.hpp"
#include "pages/chat/widgets/attachments.hpp"
#include "pages/chat/widgets/context_menu.hpp"
#include "pages/chat/widgets/drop_overlay.hpp"
#include "pages/chat/widgets/error_banner.hpp"
#include "pages/chat/widgets/new_content_pill.hpp"
#include "pages/chat/workflow_bar/workflow_bar.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

// Contexts are keyed "<pid>-<session id>" with this process's id, computed once; for pid 4321 and
// session "abc" the key is "4321-abc". A session with no entry gets a default WorkflowContext.
chat::WorkflowContext workflow_of(const chat::WorkflowContexts& contexts,
                                  const std::string& session_id) {
    static const std::string process_id = std::to_string(::getpid());
    auto it = contexts.find(process_id + "-" + session_id);
    return it == contexts.end() ? chat::WorkflowContext{} : it->second;
}

}  // namespace

ui::Element ChatPane(const ChatPaneProps& p) {
    const auto store = ui::use_context<chat::ChatStore>();
    const auto attachments = ui::use_signal(std::vector<chat::AttachedFile>{});
    const auto dragging = ui::use_signal(false);
    const auto menu_x = ui::use_signal(0.0);
    const auto menu_y = ui::use_signal(0.0);
    const auto menu_text = ui::use_signal(std::string());
    const auto menu_open = ui::use_signal(false);
    const auto scroll = ScrollController::use();

    const std::string model = chat::session_model(store.sessions.read(), p.session_id);
    // Not the session's state itself: a streamed chunk writes that, and must not reach here.
    const bool streaming = chat::use_session_streaming(store, p.session_id);

    // The bar's agent name, icon character, icon asset and colour are all looked up from the
    // session's model.
    WorkflowBarProps bar{workflow_of(store.workflow_contexts.read(), p.session_id),
                         std::string(chat::agent_name_for_model(model)),
                         std::string(chat::agent_icon_char_for_model(model)),
                         chat::agent_icon_asset_for_model(model),
                         std::string(chat::agent_color_for_model(model)),
                         store.ws_connected.read(),
                         streaming};

    const std::string session_id = p.session_id;
    return ui::div()
        .cls("chat-panel")
        .attr("data-session-id", p.session_id)
        .attr("tabindex", "0")
        .on("keydown",
            [=](ui::Event& e) {
                // The session is read when the key arrives rather than from the streaming flag of
                // the render, so Escape cancels only a stream running now; otherwise the event
                // goes on with its default.
                if (e.key() != "Escape")
                    return;
                const auto* now = store.read_session(session_id);
                if (now == nullptr || !now->is_streaming)
                    return;
                e.prevent_default();
                chat::cancel_stream(store, session_id);
            })
        .on("dragover",
            [dragging](ui::Event& e) {
                e.prevent_default();
                dragging.set(true);
            })
        .on("dragleave", [dragging] { dragging.set(false); })
        .on("drop",
            [dragging, attachments](ui::Event& e) {
                e.prevent_default();
                // Dragging is cleared on every drop, but the attachments change only when at least
                // one path came through, merged into the current list by with_files_added.
                dragging.set(false);
                auto paths = dropped_file_paths(e.detail());
                if (!paths.empty())
                    attachments.set(with_files_added(attachments.peek(), paths));
            })
        .child(dragging.read() ? DropOverlay() : ui::nothing())
        .child(ui::component(WorkflowBar, std::move(bar)))
        .child(ui::component(MessageList, MessageListProps{p.session_id, scroll, menu_x, menu_y,
                                                           menu_text, menu_open}))
        .child(ui::component(NewContentPill, NewContentPillProps{scroll}))
        .child(ui::component(ErrorBanner, ErrorBannerProps{store.error_banner}))
        .child(ui::component(ContextMenu,
                             ContextMenuProps{p.session_id, menu_open, menu_x, menu_y, menu_text}))
        .child(ui::component(InputArea, InputAreaProps{p.session_id, scroll, attachments}));
}

}  // namespace telmor::pages
