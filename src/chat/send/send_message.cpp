/*
 * Applies the send and cancel plans to the live store, then leaves the network work to detached UI
 * tasks: renaming a session, sending a turn, telling the agent to stop and clearing a stale
 * "Cancelled" status. Each task takes copies of the signals, handles and strings it needs, so it
 * keeps running after the caller returns.
 */
#include "chat/send/send_message.hpp"

#include "base/runtime/timers.hpp"
#include "chat/send/plan.hpp"

namespace telmor::chat {
namespace {

// Every argument is taken by value because the task outlives the caller's objects.
rt::Task<void> rename_session(api::AgentClient client, std::string session_id, std::string title,
                              ui::Signal<std::vector<api::ChatSession>> sessions) {
    // Built outside the co_await: g++ 12 miscompiles braced lists that span a suspension.
    Json params = Json::object();
    params["session_id"] = session_id;
    params["title"] = title;
    (void)co_await client.action("chat.sessions.rename", std::move(params));
    // The local title is set whatever the agent answered.
    sessions.update([&](std::vector<api::ChatSession>& list) {
        // Every listed entry with the matching id gets the title.
        for (auto& s : list) {
            if (s.id == session_id)
                s.title = title;
        }
    });
}

// An absent handle leaves error empty, which describe_send_failure reports as no connection.
rt::Task<void> send_turn(std::optional<api::WsHandle> handle, OutgoingTurn turn,
                         ui::Signal<OptText> banner, std::string node_name,
                         ui::Signal<OptText> node_error) {
    std::optional<std::string> error;
    if (handle) {
        auto sent = co_await handle->send_message(turn.session_id, turn.text, turn.message_id,
                                                  turn.attachments, turn.request_id);
        // On success the banner and node error are left untouched.
        if (sent.ok())
            co_return;
        error = sent.error();
    }
    const auto failure = describe_send_failure(error, node_name);
    // The node error is only set for a remote node with a connection-like error; otherwise its
    // previous value stays.
    banner.set(failure.banner);
    if (failure.node_error)
        node_error.set(failure.node_error);
}

}  // namespace

void send_message(const ChatStore& store, const AppContext& app, const std::string& session_id,
                  const std::string& content, const std::vector<AttachedFile>& files,
                  ui::Signal<std::vector<api::ChatSession>> sessions) {
    auto access = store.access();
    // When this returns the store already holds the queued text or the new turn.
    SendPlan plan = plan_send(access, session_id, content, files);
    // The rename and the send run as separate tasks, so neither waits for the other.
    if (plan.rename_title)
        rename_after_first_message(app.client.peek(), session_id, std::move(*plan.rename_title),
                                   sessions);
    if (!plan.turn)
        return;
    // The handle and node name are taken now, at the time of sending, not when the task runs.
    rt::spawn_ui(send_turn(store.ws_handle.peek(), std::move(*plan.turn), store.error_banner,
                           app.node_name.peek(), app.node_error))
        .detach();
}

void rename_after_first_message(const api::AgentClient& client, const std::string& session_id,
                                std::string title,
                                ui::Signal<std::vector<api::ChatSession>> sessions) {
    rt::spawn_ui(rename_session(client, session_id, std::move(title), std::move(sessions)))
        .detach();
}

void cancel_stream(const ChatStore& store, const std::string& session_id) {
    auto access = store.access();
    // The agent is told to stop only when there was a request and a connection; the local cancel
    // has happened either way.
    if (auto request = plan_cancel(access, session_id)) {
        if (auto handle = store.ws_handle.peek()) {
            rt::spawn_ui([handle = *handle, request = *request]() -> rt::Task<void> {
                (void)co_await handle.cancel(request);
            }).detach();
        }
    }
    // Spawned on every cancel; after 2 seconds a fresh access clears the status only if it still
    // reads as cancelled.
    rt::spawn_ui([store, session_id]() -> rt::Task<void> {
        co_await rt::sleep_for(std::chrono::seconds(2));
        auto later = store.access();
        clear_cancelled_status(later, session_id);
    }).detach();
}

}  // namespace telmor::chat
