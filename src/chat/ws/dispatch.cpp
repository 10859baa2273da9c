#include "chat/ws/dispatch.hpp"

#include <algorithm>

#include "base/json_member.hpp"
#include "base/log/logger.hpp"
#include "base/uuid.hpp"
#include "chat/state/mutations.hpp"
#include "chat/tools/presentation.hpp"

namespace telmor::chat {
namespace {

constexpr const char* kTarget = "telmor::chat::ws::dispatch";

// The running turn's assistant placeholder (texts queued behind it may follow it).
UiMessage* streaming_assistant(SessionState& state) {
    UiMessage* m = streaming_message(state.messages);
    return m && m->role == "assistant" ? m : nullptr;
}

bool is_running_turn(const SessionState& state, std::string_view request_id) {
    return state.current_request_id && *state.current_request_id == request_id;
}

constexpr std::size_t kNoMessage = MessageEdits::kNoMessage;

std::size_t index_of(const SessionState& state, const UiMessage* message) {
    return static_cast<std::size_t>(message - state.messages.data());
}

// Edits the session of a request's running turn. `edit` changes at most one message and answers
// its index (kNoMessage for none), so the views look at that message only. A stale request
// (cancelled, its session idle) still shows `stale_status` but touches no message; while a later
// turn runs, nothing of a stale request reaches that turn, not even its status line.
template <typename F>
void edit_running_turn(StoreAccess& store, std::string_view request_id,
                       std::string_view stale_status, F&& edit) {
    const auto session_id = store.request_session(request_id);
    if (!session_id)
        return;
    const SessionState* state = store.find_session(*session_id);
    if (!state)
        return;
    if (is_running_turn(*state, request_id)) {
        store.edit_one_message(*session_id,
                               [&](SessionState& s) -> std::size_t { return edit(s); });
    } else if (!state->is_streaming) {
        store.edit_one_message(*session_id, [&](SessionState& s) -> std::size_t {
            s.set_status(std::string(stale_status));
            return kNoMessage;
        });
    }
}

std::string tool_detail(const event::ToolStart& e) {
    std::string detail = tool_call_detail(e.input);
    if (!detail.empty())
        return detail;
    if (e.tool_name.starts_with("shell: "))
        return e.tool_name.substr(7);
    if (e.tool_name.starts_with("shell:"))
        return e.tool_name.substr(6);
    return {};
}

// Starts the next queued text of a session whose turn just ended. Its frame carries no message
// id: the id of the waiting message is ours alone and only finds that message here.
DispatchResult start_next(StoreAccess& store, const std::string& session_id, QueuedMessage next) {
    OutgoingTurn turn{session_id, std::move(next.text), std::string{},
                      build_file_paths(next.attachments), new_uuid_v4()};
    store.register_request(turn.request_id, session_id);
    const auto now = now_ms();
    store.edit_session(session_id, [&](SessionState& s) {
        start_queued_turn(s, turn.request_id, next.message_id, now);
    });
    return {true, std::move(turn)};
}

// Forgets a cancelled turn of `request_id` and answers the id of its answer, if it was one.
std::optional<std::string> take_cancelled(StoreAccess& store, const std::string& session_id,
                                          std::string_view request_id) {
    const SessionState* state = store.find_session(session_id);
    if (!state)
        return std::nullopt;
    const auto& cancelled = state->cancelled_turns;
    const auto it = std::find_if(cancelled.begin(), cancelled.end(), [&](const CancelledTurn& t) {
        return t.request_id == request_id;
    });
    if (it == cancelled.end())
        return std::nullopt;
    std::optional<std::string> answer = it->message_id;
    const auto at = it - cancelled.begin();
    store.edit_one_message(session_id, [&](SessionState& s) {
        s.cancelled_turns.erase(s.cancelled_turns.begin() + at);
        return kNoMessage;
    });
    return answer;
}

// The done of a cancelled turn: its answer gets the duration up to now, as a completed turn's
// does (the stop gave it the time until the stop). Nothing else of the session changes here.
void stamp_cancelled_answer(StoreAccess& store, const std::string& session_id,
                            std::string_view request_id) {
    const auto answer_id = take_cancelled(store, session_id, request_id);
    if (!answer_id)
        return;
    const auto now = now_ms();
    store.edit_one_message(session_id, [&](SessionState& s) -> std::size_t {
        for (auto& m : s.messages) {
            if (m.id != *answer_id || m.is_streaming || m.created_at == 0)
                continue;
            m.duration_ms = elapsed_ms(m.created_at, now);
            m.touch();
            return index_of(s, &m);
        }
        return kNoMessage;
    });
}

// A request that ended without being the running turn (it was cancelled): when the session is
// idle, its status ("Cancelled", or what a late event of the request showed) is cleared and the
// queue moves on.
DispatchResult retire_stale(StoreAccess& store, const std::string& session_id) {
    const SessionState* state = store.find_session(session_id);
    if (!state || state->is_streaming)
        return {};
    std::optional<QueuedMessage> next;
    store.edit_session(session_id, [&](SessionState& s) {
        s.set_status({});
        if (!s.queued.empty()) {
            next = std::move(s.queued.front());
            s.queued.erase(s.queued.begin());
        }
    });
    if (!next)
        return {};
    return start_next(store, session_id, std::move(*next));
}

DispatchResult on(StoreAccess& store, const event::Chunk& e) {
    edit_running_turn(store, e.request_id, "Generating...", [&](SessionState& s) {
        s.set_status("Generating...");
        UiMessage* m = streaming_assistant(s);
        if (!m)
            return kNoMessage;
        m->touch();
        auto* text = m->segments.empty() ? nullptr : std::get_if<TextSegment>(&m->segments.back());
        if (text)
            text->text += e.text;
        else
            m->segments.emplace_back(TextSegment{e.text});
        return index_of(s, m);
    });
    return {};
}

DispatchResult on(StoreAccess& store, const event::ToolStart& e) {
    const std::string detail = tool_detail(e);
    const std::string label(human_tool_name(short_tool_name(e.tool_name)));
    const std::string status = detail.empty() ? label : label + " " + detail;
    edit_running_turn(store, e.request_id, status, [&](SessionState& s) {
        s.set_status(status);
        UiMessage* m = streaming_assistant(s);
        if (!m)
            return kNoMessage;
        m->touch();
        m->segments.emplace_back(ToolCallSegment{std::nullopt, e.tool_name, e.input, std::nullopt,
                                                 ToolCallStatus::Running});
        return index_of(s, m);
    });
    return {};
}

DispatchResult on(StoreAccess& store, const event::ToolEnd& e) {
    LOG_INFO(kTarget, "ToolEnd received", log::field("tool_name", e.tool_name),
             log::field("success", e.success), log::field("duration_ms", e.duration_ms));
    if (!store.request_session(e.request_id)) {
        LOG_WARN(kTarget, "ToolEnd — request_id not in session map",
                 log::field("request_id", e.request_id));
        return {};
    }
    edit_running_turn(store, e.request_id, "Processing...", [&](SessionState& s) {
        s.set_status("Processing...");
        UiMessage* m = streaming_assistant(s);
        if (!m)
            return kNoMessage;
        for (auto it = m->segments.rbegin(); it != m->segments.rend(); ++it) {
            auto* call = std::get_if<ToolCallSegment>(&*it);
            if (call && call->tool_name == e.tool_name && call->status == ToolCallStatus::Running) {
                call->status = e.success ? ToolCallStatus::Done : ToolCallStatus::Failed;
                call->duration_ms = e.duration_ms;
                call->result = e.result;
                m->touch();
                return index_of(s, m);
            }
        }
        LOG_WARN(kTarget, "ToolEnd — no matching Running segment",
                 log::field("tool_name", e.tool_name));
        return kNoMessage;
    });
    return {};
}

DispatchResult on(StoreAccess& store, const event::Done& e) {
    const auto session_id = store.request_session(e.request_id);
    if (!session_id)
        return {};
    store.forget_request(e.request_id);
    const SessionState* state = store.find_session(*session_id);
    if (!state)
        return {};
    LOG_WARN(kTarget, "STREAM_DONE: Marking stream complete", log::field("session_id", *session_id),
             log::field("request_id", e.request_id),
             log::field("message_count", state->messages.size()));
    if (!is_running_turn(*state, e.request_id)) {
        stamp_cancelled_answer(store, *session_id, e.request_id);
        return retire_stale(store, *session_id);
    }
    std::optional<QueuedMessage> next;
    const auto now = now_ms();
    store.edit_session(*session_id, [&](SessionState& s) { next = complete_turn(s, now); });
    if (!next)
        return {};
    return start_next(store, *session_id, std::move(*next));
}

DispatchResult on(StoreAccess& store, const event::Error& e) {
    std::size_t dropped = 0;
    if (!e.request_id.empty()) {
        if (const auto session_id = store.request_session(e.request_id)) {
            store.forget_request(e.request_id);
            const SessionState* state = store.find_session(*session_id);
            const bool cancelled = state && !is_running_turn(*state, e.request_id);
            // The error of a cancelled request still ends the idle session's queue, as any
            // error does; a later turn that runs now is not its to end.
            const bool ends_session = state && !(cancelled && state->is_streaming);
            if (cancelled)
                (void)take_cancelled(store, *session_id, e.request_id);
            if (ends_session) {
                store.edit_session(*session_id, [&](SessionState& s) { dropped = fail_turn(s); });
                if (dropped != 0) {
                    LOG_WARN(kTarget, "Dropping queued messages due to error",
                             log::field("session_id", *session_id),
                             log::field("dropped_count", dropped));
                }
            }
        }
    }
    if (dropped != 0) {
        store.set_error_banner(e.message + ". " + std::to_string(dropped) +
                               " queued message(s) were dropped.");
    } else {
        store.set_error_banner(e.message);
    }
    return {};
}

DispatchResult on(StoreAccess& store, const event::NewMessage& e) {
    const SessionState* state = store.find_session(e.session_id);
    const std::size_t existing = state ? state->messages.size() : 0;
    if (state && state->message_ids.contains(state->messages, e.message_id)) {
        LOG_WARN(kTarget, "DEDUP: Skipping duplicate NewMessage (ID match)",
                 log::field("session_id", e.session_id), log::field("message_id", e.message_id),
                 log::field("role", e.role), log::field("existing_count", existing));
        return {};
    }
    LOG_WARN(kTarget, "NEW_MSG: Inserting NewMessage from broadcast",
             log::field("session_id", e.session_id), log::field("message_id", e.message_id),
             log::field("role", e.role), log::field("content_len", e.content.size()),
             log::field("existing_count", existing));
    if (!state)
        return {};

    const Json no_metadata;
    const Json& metadata = e.metadata ? *e.metadata : no_metadata;
    UiMessage m;
    m.duration_ms = non_negative_integer_member(metadata, "duration_ms");
    m.id = e.message_id;
    m.role = e.role;
    m.segments.emplace_back(TextSegment{e.content});
    if (e.agent_id) {
        const auto turn = non_negative_integer_member(metadata, "turn_num");
        m.agent_label = turn ? "Agent (turn " + std::to_string(*turn) + ")" : *e.agent_id;
    }
    m.thread_id = e.thread_id;
    // One message inserted, nothing else changed: the views look at that one alone.
    store.edit_one_message(
        e.session_id, [&](SessionState& s) { return push_message(s, e.session_id, std::move(m)); });
    return {};
}

DispatchResult on(StoreAccess& store, const event::Disconnected&) {
    store.set_ws_connected(false);
    store.clear_ws_handle();
    return {false, std::nullopt};
}

DispatchResult on(StoreAccess&, const event::StatusChange&) {
    return {};
}
DispatchResult on(StoreAccess&, const event::Connected&) {
    return {};
}
DispatchResult on(StoreAccess&, const event::Pong&) {
    return {};
}

}  // namespace

DispatchResult dispatch_event(StoreAccess& store, const ChatEvent& event) {
    return std::visit([&](const auto& e) { return on(store, e); }, event);
}

IncomingKind classify_incoming(const ChatEvent& event) {
    if (std::holds_alternative<event::Pong>(event))
        return IncomingKind::Pong;
    if (const auto* done = std::get_if<event::Done>(&event); done && done->request_id.empty()) {
        return IncomingKind::DoneWithoutRequest;
    }
    return IncomingKind::Other;
}

}  // namespace telmor::chat
