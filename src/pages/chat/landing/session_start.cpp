/*
 * Starts chat sessions from the landing view in two flows that share their steps. Each flow
 * creates the session through the agent client, puts it at the front of the session list with a
 * fresh state, may send a first message, and then places the session in the target pane.
 * send_first_message records the request, the user message and the streaming turn before awaiting
 * the send, and undoes the turn and the request when the send fails. Each flow reports its end
 * through signals: start_new_session clears the creating flag and chat_about_record removes the id
 * from the starting set.
 */
#include "pages/chat/landing/session_start.hpp"

#include <utility>

#include "base/uuid.hpp"
#include "chat/send/plan.hpp"
#include "chat/send/send_message.hpp"
#include "chat/state/mutations.hpp"
#include "pages/chat/landing/landing_tabs.hpp"

namespace telmor::pages {
namespace {

void add_new_session(const chat::ChatStore& store, const api::ChatSession& session) {
    // New sessions go to the front of the list. The session's state is reset even when state under
    // this id already exists.
    store.sessions.update(
        [&](std::vector<api::ChatSession>& list) { list.insert(list.begin(), session); });
    auto access = store.access();
    access.edit_or_create_session(session.id,
                                  [](chat::SessionState& s) { s = chat::SessionState{}; });
}

// The banners of a send that failed (no error: there was no connection to send on).
void show_send_failure(const SessionStartTarget& target, const std::optional<std::string>& error) {
    // When the failure carries no node error, the node_error signal keeps its current value.
    const auto failure = chat::describe_send_failure(error, target.node_name);
    target.store.error_banner.set(failure.banner);
    if (failure.node_error)
        target.node_error.set(failure.node_error);
}

// Sends the first message of a new session. Nothing typed is lost: without a connection the
// text waits in the session's draft, and a send that fails does not leave "Thinking..." up.
rt::Task<void> send_first_message(const SessionStartTarget& target, std::string session_id,
                                  std::string text, std::string request_id,
                                  std::string message_id) {
    const auto& store = target.store;
    // Without a connection handle the text goes to the draft, and no request or message is
    // recorded.
    auto handle = store.ws_handle.peek();
    if (!handle) {
        auto access = store.access();
        access.edit_or_create_session(session_id, [&](chat::SessionState& s) { s.draft = text; });
        show_send_failure(target, std::nullopt);
        co_return;
    }
    {
        // The request, the user message and the streaming turn are set up before the send is
        // awaited, so they are in place while the send is pending.
        auto access = store.access();
        chat::register_request(access, request_id, session_id);
        chat::add_user_message(access, session_id, text, message_id);
        chat::start_streaming(access, session_id, request_id);
    }
    // Named like any session after its first message: an untitled one leaves the chat list
    // once it is no longer open.
    chat::rename_after_first_message(target.client, session_id,
                                     chat::title_from_first_message(text), store.sessions);
    // Arguments are named first: g++ 12 destroys temporaries made inside a co_await twice.
    std::vector<Json> no_attachments;
    auto sent = co_await handle->send_message(session_id, text, message_id,
                                              std::move(no_attachments), request_id);
    if (sent)
        co_return;
    // This undoes the earlier setup: the turn is failed and the registered request id is
    // forgotten.
    auto access = store.access();
    access.edit_session(session_id, [](chat::SessionState& s) { chat::fail_turn(s); });
    access.forget_request(request_id);
    show_send_failure(target, sent.error());
}

// The pane shows the session, and it becomes the active one, only when the pane is still
// there to take it.
void place_in_pane(const SessionStartTarget& target, const std::string& session_id) {
    // The layout is copied, changed and written back only when set_session succeeds. A pane that
    // closed in the meantime leaves both the layout and the active session untouched.
    auto layout = target.pane_layout.peek();
    if (!layout.set_session(target.pane_id, session_id))
        return;
    target.pane_layout.set(std::move(layout));
    target.store.active_session.set(session_id);
}

}  // namespace

std::string record_chat_message(std::string_view kind, std::string_view title, std::string_view id,
                                const Json& context) {
    std::string out = "I'm working on ";
    out += kind;
    out += " \"";
    out += title;
    out += "\" (ID: ";
    out += id;
    out += ").\n\nContext:\n";
    // Indent of two spaces, with no ASCII escaping. Invalid UTF-8 is replaced instead of making
    // dump throw.
    out += context.dump(2, ' ', false, Json::error_handler_t::replace);
    return out;
}

rt::Task<void> start_new_session(SessionStartTarget target, std::string model,
                                 std::optional<std::string> project_id, std::string text,
                                 StartOutcome outcome) {
    auto created = co_await target.client.create_session(std::move(model), std::move(project_id));
    // A failed creation only sets the error and clears creating; the store and the pane are not
    // touched.
    if (!created) {
        outcome.error.set("Failed: " + created.error());
        outcome.creating.set(false);
        co_return;
    }
    const auto session = created.value();
    add_new_session(target.store, session);
    // Fresh UUIDs are used as is here, while chat_about_record prefixes its ids with "ctx-" and
    // "msg-".
    std::string request_id = new_uuid_v4();
    std::string message_id = new_uuid_v4();
    co_await send_first_message(target, session.id, std::move(text), std::move(request_id),
                                std::move(message_id));
    // The session is placed only after the first send has finished or given up, including when the
    // text only went to the draft.
    place_in_pane(target, session.id);
    outcome.creating.set(false);
}

rt::Task<void> chat_about_record(SessionStartTarget target, std::string kind, std::string id,
                                 std::string title, std::optional<std::string> project_id,
                                 ui::Signal<std::set<std::string>> starting) {
    // show_call_for_kind gives the action to call and the parameter name that carries the record
    // id.
    const auto call = show_call_for_kind(kind);
    Json params = Json::object();
    params[std::string(call.param)] = id;
    std::string action(call.action);
    auto fetched = co_await target.client.action(std::move(action), std::move(params));
    std::optional<Json> context;
    // Context is kept only when the call succeeded and the answer's success flag is set. Otherwise
    // the session opens with no first message.
    if (fetched && fetched.value().success)
        context = fetched.value().data;

    std::string model(RECORD_CHAT_MODEL);
    auto created = co_await target.client.create_session(std::move(model), std::move(project_id));
    // A failed creation shows no error; the flow goes straight to clearing the starting mark.
    if (created) {
        const auto session = created.value();
        add_new_session(target.store, session);
        if (context) {
            std::string message = record_chat_message(kind, title, id, *context);
            std::string request_id = "ctx-" + new_uuid_v4();
            std::string message_id = "msg-" + new_uuid_v4();
            co_await send_first_message(target, session.id, std::move(message),
                                        std::move(request_id), std::move(message_id));
        }
        place_in_pane(target, session.id);
    }
    // This is reached on every path, including a failed creation, so the id never stays marked as
    // starting.
    starting.update([&](std::set<std::string>& ids) { ids.erase(id); });
}

}  // namespace telmor::pages
