#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/state/session_state.hpp"
#include "chat/state/store_access.hpp"

// The edits through which sending, dispatch and recovery change a session's state. The
// state-level functions are pure edits of a SessionState (the clock is an argument); the
// store-level ones look the session up and apply them in place.
namespace telmor::chat {

// Milliseconds since the Unix epoch; 0 when the clock reads earlier than the epoch.
std::uint64_t now_ms();
// `now` minus `start`, 0 when the clock went backwards.
std::uint64_t elapsed_ms(std::uint64_t start, std::uint64_t now);

// "Thinking..." or "Thinking... (n queued)".
std::string thinking_status(std::size_t queued);

// The bottom of a session reads as it happens: the running turn's answer, then the texts
// waiting behind it. Messages are inserted in front of that tail, at the end when there is none.
// `session_id` is for the log.
void push_message(std::vector<UiMessage>& messages, std::string_view session_id, UiMessage message);
// The same into a session's list, keeping its id index; answers where the message went.
std::size_t push_message(SessionState& state, std::string_view session_id, UiMessage message);
// The message being streamed, wherever it is; none when no turn runs.
UiMessage* streaming_message(std::vector<UiMessage>& messages);

// Starts a turn: places a streaming placeholder in front of the waiting texts (right after the
// turn's own user message) and sets the turn's status and request.
void start_streaming(SessionState& state, std::string_view session_id, std::string request_id,
                     std::uint64_t now);
void add_user_message(SessionState& state, std::string_view session_id, std::string content,
                      std::string message_id, std::uint64_t now);
// Shows the text at once as a waiting user message at the bottom, below the running answer, and
// keeps it (with its attachments) for later.
void queue_message(SessionState& state, std::string_view session_id, std::string text,
                   std::vector<AttachedFile> attachments = {});
// Ends the running turn locally as cancelled (the user's stop, chat::cancel_stream, also asks the
// agent). Only a streaming placeholder with a known start gets a duration, until the request's
// done gives the real one (the turn is remembered in `cancelled` until then); queued texts stay
// queued.
void cancel_turn(SessionState& state, std::uint64_t now);
// True when exactly one user message exists; false without a state.
bool is_first_user_message(const SessionState* state);

// Ends the turn after its done event: stops the placeholder with its duration and takes the
// oldest queued text, if any, as the next turn.
std::optional<QueuedMessage> complete_turn(SessionState& state, std::uint64_t now);
// Starts the turn of a queued text whose user message (`message_id`) is already shown: it stops
// waiting and its answer's placeholder comes right below it. The draft is kept.
void start_queued_turn(SessionState& state, std::string request_id, std::string_view message_id,
                       std::uint64_t now);
// Ends the turn after an error; queued texts are dropped (their messages stay shown, no longer
// waiting). Returns how many.
std::size_t fail_turn(SessionState& state);
// Ends a streaming turn after a lost connection. Its queued texts were never sent: they go back
// into the draft in order (their messages leave the timeline). Returns how many.
std::size_t end_turn_on_disconnect(SessionState& state, std::uint64_t now);

// Store-level forms.
void start_streaming(StoreAccess& store, std::string_view session_id, std::string request_id);
void add_user_message(StoreAccess& store, std::string_view session_id, std::string content,
                      std::string message_id);
void queue_message(StoreAccess& store, std::string_view session_id, std::string text,
                   std::vector<AttachedFile> attachments = {});
void register_request(StoreAccess& store, const std::string& request_id,
                      const std::string& session_id);
void cancel_turn(StoreAccess& store, std::string_view session_id);
bool is_first_user_message(const StoreAccess& store, std::string_view session_id);

}  // namespace telmor::chat
