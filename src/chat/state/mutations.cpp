/*
 * Carries out a turn's lifecycle on a session's message list. A user message or a streaming
 * placeholder goes in front of the tail of running answer and waiting texts (tail_start), while
 * queued texts join the very end. A turn ends through complete_turn, fail_turn, cancel_turn or
 * end_turn_on_disconnect, which stop the placeholder and settle the queue. Inserts and removals
 * tell message_ids right away so the duplicate index stays in step, and in-place edits call
 * touch() so views see a new revision. The store-level forms read the clock once and apply the
 * state edit through edit_session or edit_or_create_session.
 */
#include "chat/state/mutations.hpp"

#include <algorithm>
#include <chrono>

#include "base/log/logger.hpp"
#include "base/uuid.hpp"

namespace telmor::chat {
namespace {

constexpr const char* kTarget = "telmor::chat::state";

// A new placeholder has a fresh uuid, no segments yet and its start at `now`, so stopping it can
// give a duration.
UiMessage placeholder(std::uint64_t now) {
    UiMessage m;
    m.id = new_uuid_v4();
    m.role = "assistant";
    m.created_at = now;
    m.is_streaming = true;
    return m;
}

UiMessage user_message(std::string id, std::string content, std::uint64_t created_at) {
    UiMessage m;
    m.id = std::move(id);
    m.role = "user";
    m.segments.emplace_back(TextSegment{std::move(content)});
    m.created_at = created_at;
    return m;
}

// Where the running answer and the texts waiting behind it begin.
std::size_t tail_start(const std::vector<UiMessage>& messages) {
    // Walks back over trailing messages that stream or wait. Example: [user, answer(streaming),
    // queued(waiting)] gives 1, so a new message lands between the user text and the running
    // answer. With no such tail the result is the size, which is the end of the list.
    std::size_t at = messages.size();
    while (at > 0 && (messages[at - 1].is_streaming || messages[at - 1].waiting))
        --at;
    return at;
}

std::size_t insert_logged(std::vector<UiMessage>& messages, std::string_view session_id,
                          std::size_t position, UiMessage message) {
    // Logged before the insert, so total_after is the current count plus one.
    LOG_INFO(kTarget, "MSG_INSERT: message added", log::field("session_id", session_id),
             log::field("message_id", message.id), log::field("role", message.role),
             log::field("is_streaming", message.is_streaming), log::field("position", position),
             log::field("total_after", messages.size() + 1));
    messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(position), std::move(message));
    return position;
}

// Inserts into the session's list, keeping its id index.
std::size_t insert_indexed(SessionState& state, std::size_t position, UiMessage message) {
    state.messages.insert(state.messages.begin() + static_cast<std::ptrdiff_t>(position),
                          std::move(message));
    // The index is told right after the insert, while the list is one longer than what it counted;
    // told at any other moment, it marks itself stale.
    state.message_ids.inserted(state.messages, position);
    return position;
}

// Stops the streaming message, giving it a duration when its start is known.
void stop_streaming_placeholder(SessionState& state, std::uint64_t now) {
    // Only the latest streaming message is stopped. A created_at of 0 means an unknown start and
    // leaves duration_ms as it was.
    UiMessage* m = streaming_message(state.messages);
    if (!m)
        return;
    if (m->created_at != 0)
        m->duration_ms = elapsed_ms(m->created_at, now);
    m->is_streaming = false;
    m->touch();
}

}  // namespace

std::uint64_t now_ms() {
    using namespace std::chrono;
    const auto since_epoch =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // A clock set before the epoch gives a negative count, which would wrap if cast to unsigned.
    return since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
}

std::uint64_t elapsed_ms(std::uint64_t start, std::uint64_t now) {
    // Example: start 1000 and now 1500 give 500; now 900 gives 0 instead of a wrapped value.
    return now > start ? now - start : 0;
}

std::string thinking_status(std::size_t queued) {
    if (queued == 0)
        return "Thinking...";
    return "Thinking... (" + std::to_string(queued) + " queued)";
}

void push_message(std::vector<UiMessage>& messages, std::string_view session_id,
                  UiMessage message) {
    insert_logged(messages, session_id, tail_start(messages), std::move(message));
}

std::size_t push_message(SessionState& state, std::string_view session_id, UiMessage message) {
    const std::size_t at =
        insert_logged(state.messages, session_id, tail_start(state.messages), std::move(message));
    state.message_ids.inserted(state.messages, at);
    return at;
}

UiMessage* streaming_message(std::vector<UiMessage>& messages) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->is_streaming)
            return &*it;
    }
    return nullptr;
}

void start_streaming(SessionState& state, std::string_view session_id, std::string request_id,
                     std::uint64_t now) {
    // The placeholder goes in front of any waiting texts, so queued texts stay below the answer
    // that starts now.
    insert_indexed(state, tail_start(state.messages), placeholder(now));
    LOG_INFO(kTarget, "STREAM_START: assistant placeholder added",
             log::field("session_id", session_id), log::field("request_id", request_id),
             log::field("total", state.messages.size()));
    state.is_streaming = true;
    state.set_status(thinking_status(state.queued.size()));
    state.current_request_id = std::move(request_id);
    state.draft.clear();
}

void add_user_message(SessionState& state, std::string_view session_id, std::string content,
                      std::string message_id, std::uint64_t now) {
    push_message(state, session_id, user_message(std::move(message_id), std::move(content), now));
}

void queue_message(SessionState& state, std::string_view session_id, std::string text,
                   std::vector<AttachedFile> attachments) {
    // One id names both the queued entry and its shown user message; start_queued_turn and
    // return_queued_to_draft find the message again by it. created_at is 0, meaning unknown.
    QueuedMessage queued{text, std::move(attachments), new_uuid_v4()};
    UiMessage m = user_message(queued.message_id, std::move(text), 0);
    m.waiting = true;
    // Waiting texts go at the very end, not through tail_start, so they stay below the running
    // answer in the order typed.
    const std::size_t at =
        insert_logged(state.messages, session_id, state.messages.size(), std::move(m));
    state.message_ids.inserted(state.messages, at);
    state.queued.push_back(std::move(queued));
    state.set_status(thinking_status(state.queued.size()));
    state.draft.clear();
}

void cancel_turn(SessionState& state, std::uint64_t now) {
    const UiMessage* answer = streaming_message(state.messages);
    // The turn is remembered only when it has both a request id and a shown answer. With 8 already
    // kept, a ninth cancel drops the oldest.
    if (state.current_request_id && answer) {
        // An agent that never reports the end of a stopped turn must not grow this for ever.
        constexpr std::size_t kKeptCancelled = 8;
        if (state.cancelled_turns.size() == kKeptCancelled)
            state.cancelled_turns.erase(state.cancelled_turns.begin());
        state.cancelled_turns.push_back({*state.current_request_id, answer->id});
    }
    state.is_streaming = false;
    state.set_status("Cancelled", true);
    state.current_request_id.reset();
    // The placeholder is stopped after the request is cleared; the queue is left untouched.
    stop_streaming_placeholder(state, now);
}

bool is_first_user_message(const SessionState* state) {
    if (!state)
        return false;
    std::size_t users = 0;
    for (const auto& m : state->messages) {
        // Returns as soon as a second user message is seen. Waiting queued texts count too, since
        // their role is user.
        if (m.role == "user" && ++users > 1)
            return false;
    }
    return users == 1;
}

std::optional<QueuedMessage> complete_turn(SessionState& state, std::uint64_t now) {
    state.is_streaming = false;
    state.current_request_id.reset();
    state.set_status({});
    stop_streaming_placeholder(state, now);
    // The oldest queued text is taken first, so texts run in the order typed. Its message stays
    // waiting until start_queued_turn.
    if (state.queued.empty())
        return std::nullopt;
    QueuedMessage next = std::move(state.queued.front());
    state.queued.erase(state.queued.begin());
    return next;
}

void start_queued_turn(SessionState& state, std::string request_id, std::string_view message_id,
                       std::uint64_t now) {
    // Searches from the bottom for the waiting message with this id and places the placeholder
    // right after it. Example: [u1, a1, q1(waiting), q2(waiting)] starting q1 inserts at 3,
    // between q1 and q2. Without a match, the placeholder goes to the tail start.
    std::size_t at = tail_start(state.messages);
    for (std::size_t i = state.messages.size(); i-- > 0;) {
        UiMessage& m = state.messages[i];
        if (m.waiting && m.id == message_id) {
            m.waiting = false;
            m.touch();
            at = i + 1;
            break;
        }
    }
    insert_indexed(state, at, placeholder(now));
    state.is_streaming = true;
    // The queued count no longer includes this text, since complete_turn already took it off the
    // queue.
    state.set_status(thinking_status(state.queued.size()));
    state.current_request_id = std::move(request_id);
}

std::size_t fail_turn(SessionState& state) {
    state.is_streaming = false;
    state.current_request_id.reset();
    state.set_status({});
    // Unlike a disconnect, the queued texts are dropped here. Every streaming or waiting message
    // is cleared and touched so views redraw it.
    const std::size_t dropped = state.queued.size();
    state.queued.clear();
    for (auto& m : state.messages) {
        if (m.is_streaming || m.waiting) {
            m.is_streaming = false;
            m.waiting = false;
            m.touch();
        }
    }
    return dropped;
}

// Texts that were never sent go back to the composer, oldest first and before what is typed
// there now, so the user can send them again; their messages leave the timeline, since they
// were never sent.
void return_queued_to_draft(SessionState& state) {
    if (state.queued.empty())
        return;
    std::string draft;
    for (const auto& queued : state.queued) {
        // Matches user messages with the queued id. The loop erases every match, not only the
        // first, and resumes from the position the erase returns.
        auto is_its = [&](const UiMessage& m) {
            return m.role == "user" && m.id == queued.message_id;
        };
        for (auto it = std::find_if(state.messages.begin(), state.messages.end(), is_its);
             it != state.messages.end(); it = std::find_if(it, state.messages.end(), is_its)) {
            it = state.messages.erase(it);
            // Told after each erase, while the list is one shorter than what the index counted.
            state.message_ids.erased(state.messages, queued.message_id);
        }
        // Example: queued "a" and "b" with draft "c" give "a\n\nb\n\nc".
        if (!draft.empty())
            draft += "\n\n";
        draft += queued.text;
    }
    if (!state.draft.empty())
        draft += "\n\n" + state.draft;
    state.draft = std::move(draft);
    state.queued.clear();
}

std::size_t end_turn_on_disconnect(SessionState& state, std::uint64_t now) {
    // Counted here because return_queued_to_draft empties the queue.
    const std::size_t dropped = state.queued.size();
    state.is_streaming = false;
    state.set_status("Disconnected");
    state.current_request_id.reset();
    return_queued_to_draft(state);
    // The stopped placeholder stays in the timeline, while the waiting texts were removed above.
    stop_streaming_placeholder(state, now);
    return dropped;
}

void start_streaming(StoreAccess& store, std::string_view session_id, std::string request_id) {
    // The clock is read once, outside the edit, so the lambda only applies the state-level edit.
    const auto now = now_ms();
    store.edit_or_create_session(session_id, [&](SessionState& s) {
        start_streaming(s, session_id, std::move(request_id), now);
    });
}

void add_user_message(StoreAccess& store, std::string_view session_id, std::string content,
                      std::string message_id) {
    const auto now = now_ms();
    store.edit_or_create_session(session_id, [&](SessionState& s) {
        add_user_message(s, session_id, std::move(content), std::move(message_id), now);
    });
}

void queue_message(StoreAccess& store, std::string_view session_id, std::string text,
                   std::vector<AttachedFile> attachments) {
    store.edit_or_create_session(session_id, [&](SessionState& s) {
        queue_message(s, session_id, std::move(text), std::move(attachments));
    });
}

void register_request(StoreAccess& store, const std::string& request_id,
                      const std::string& session_id) {
    store.register_request(request_id, session_id);
}

void cancel_turn(StoreAccess& store, std::string_view session_id) {
    const auto now = now_ms();
    // Uses edit_session rather than edit_or_create_session, unlike the forms that start a turn or
    // add messages.
    store.edit_session(session_id, [&](SessionState& s) { cancel_turn(s, now); });
}

bool is_first_user_message(const StoreAccess& store, std::string_view session_id) {
    // find_session may give null, which the state-level form answers with false.
    return is_first_user_message(store.find_session(session_id));
}

}  // namespace telmor::chat
