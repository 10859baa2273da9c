/*
 * Plans sends and cancels against a StoreAccess: helpers build the message text, attachment list
 * and session title, plan_send either queues behind a streaming turn or registers a fresh turn in
 * the store and returns it for the network, plan_cancel ends a turn and returns its request, and
 * describe_send_failure maps a send error to banner and node-error text.
 */
#include "chat/send/plan.hpp"

#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "base/white_space.hpp"
#include "chat/state/mutations.hpp"

namespace telmor::chat {
// Example: files "a.txt", "b.png" and content "hi" give "[Attached: a.txt, b.png]\nhi"; blank
// content gives only the bracket line. Non-blank content is appended untrimmed.
std::string compose_message_text(std::string_view content, const std::vector<AttachedFile>& files) {
    if (files.empty())
        return std::string(content);
    std::string names;
    for (const auto& f : files) {
        if (!names.empty())
            names += ", ";
        names += f.name;
    }
    std::string text = "[Attached: " + names + "]";
    if (!trim_white_space(content).empty()) {
        text += "\n";
        text += content;
    }
    return text;
}

std::vector<Json> build_file_paths(const std::vector<AttachedFile>& files) {
    std::vector<Json> out;
    out.reserve(files.size());
    for (const auto& f : files)
        out.push_back(Json{{"path", f.path}, {"name", f.name}});
    return out;
}

std::string title_from_first_message(std::string_view content) {
    // Sizes are bytes: up to 50 the content is only trimmed; longer content is cut to a 50-byte
    // UTF-8 prefix, then at its last space, e.g. a last space at byte 47 keeps 47 bytes plus
    // "...".
    if (content.size() <= 50)
        return std::string(trim_white_space(content));
    const std::string_view head = utf8_prefix(content, 50);
    const auto space = head.rfind(' ');
    if (space != std::string_view::npos)
        return std::string(head.substr(0, space)) + "...";
    return std::string(head) + "...";
}

SendPlan plan_send(StoreAccess& store, const std::string& session_id, std::string_view content,
                   const std::vector<AttachedFile>& files) {
    std::string text = compose_message_text(content, files);
    const SessionState* state = store.find_session(session_id);
    // A streaming session gets the text queued and an empty plan: no turn, no rename. A session
    // with no state counts as not streaming.
    if (state && state->is_streaming) {
        queue_message(store, session_id, std::move(text), files);
        return {};
    }

    // Two fresh UUIDs: one names the user message, the other the request; the request is
    // registered before streaming starts on it.
    OutgoingTurn turn{session_id, std::move(text), new_uuid_v4(), build_file_paths(files),
                      new_uuid_v4()};
    register_request(store, turn.request_id, session_id);
    add_user_message(store, session_id, turn.text, turn.message_id);
    start_streaming(store, session_id, turn.request_id);

    SendPlan plan;
    // Checked after the user message has been added to the store.
    if (is_first_user_message(store, session_id))
        plan.rename_title = title_from_first_message(content);
    plan.turn = std::move(turn);
    return plan;
}

std::optional<std::string> plan_cancel(StoreAccess& store, std::string_view session_id) {
    // The request id is read before cancel_turn changes the session's state.
    std::optional<std::string> request;
    if (const auto* state = store.find_session(session_id))
        request = state->current_request_id;
    cancel_turn(store, session_id);
    return request;
}

void clear_cancelled_status(StoreAccess& store, std::string_view session_id) {
    const auto* state = store.find_session(session_id);
    // Only a state still marked cancelled is cleared; an unknown session or a newer status is left
    // alone.
    if (!state || !state->cancelled)
        return;
    store.edit_session(session_id, [](SessionState& s) { s.set_status({}); });
}

SendFailure describe_send_failure(const std::optional<std::string>& error,
                                  std::string_view node_name) {
    // "Local" is the node name set by default in the provider; any other name counts as a remote
    // node.
    const bool remote = node_name != "Local";
    if (!error) {
        SendFailure f{"Not connected to agent", std::nullopt};
        if (remote)
            f.node_error = "WebSocket disconnected from remote node";
        return f;
    }
    SendFailure f{"Send failed: " + *error, std::nullopt};
    // "onnect" matches both "Connect" and "connect", e.g. "Connection reset" or "disconnected";
    // only these and "closed" set a node error.
    if (remote && (error->find("onnect") != std::string::npos ||
                   error->find("closed") != std::string::npos)) {
        f.node_error = *error;
    }
    return f;
}

}  // namespace telmor::chat
