#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "chat/state/store_access.hpp"
#include "chat/types.hpp"

// The decisions of sending and cancelling a turn, applied to the store at once; what they leave
// to do over the network is returned for the caller's tasks.
namespace telmor::chat {

// The text sent for a message: the content, after an "[Attached: ...]" line naming the files.
std::string compose_message_text(std::string_view content, const std::vector<AttachedFile>& files);
// One {"path","name"} object per file, in order.
std::vector<Json> build_file_paths(const std::vector<AttachedFile>& files);
// A session title from its first message: short texts trimmed, long ones cut at a space near
// 50 bytes and marked with "...".
std::string title_from_first_message(std::string_view content);

// A chat turn to send over the WebSocket.
struct OutgoingTurn {
    std::string session_id;
    std::string text;
    std::string message_id;
    std::vector<Json> attachments;
    std::string request_id;
    friend bool operator==(const OutgoingTurn&, const OutgoingTurn&) = default;
};

struct SendPlan {
    // Absent when the text was queued behind the running turn.
    std::optional<OutgoingTurn> turn;
    // The title to give the session, when this was its first message.
    std::optional<std::string> rename_title;
};

// Queues the text when a turn runs (keeping its attachments); otherwise registers a new
// request, shows the user message and a "Thinking..." placeholder.
SendPlan plan_send(StoreAccess& store, const std::string& session_id, std::string_view content,
                   const std::vector<AttachedFile>& files);

// Ends the turn locally; returns the request the agent should be told to stop, if any.
std::optional<std::string> plan_cancel(StoreAccess& store, std::string_view session_id);
// Clears a "Cancelled" status nothing else has replaced meanwhile.
void clear_cancelled_status(StoreAccess& store, std::string_view session_id);

// What a failed send shows: the banner text, and the node error on a remote node.
struct SendFailure {
    std::string banner;
    std::optional<std::string> node_error;
};
// `error` absent: there was no connection at all.
SendFailure describe_send_failure(const std::optional<std::string>& error,
                                  std::string_view node_name);

}  // namespace telmor::chat
