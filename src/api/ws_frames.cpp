/*
 * Builds the outgoing text frames: chat_send_frame wraps its arguments as the params of a
 * chat.send action, cancel_frame names the request to stop, and ping_frame is fixed text.
 */
#include "api/ws_frames.hpp"

namespace telmor::api {

std::string chat_send_frame(const std::string& session_id, const std::string& message,
                            const std::string& message_id, const std::vector<Json>& attachments,
                            const std::string& request_id) {
    Json params = {{"session_id", session_id}, {"message", message}, {"message_id", message_id}};
    // An empty list leaves the attachments key out instead of sending [].
    if (!attachments.empty())
        params["attachments"] = attachments;
    Json frame = {{"type", "action"},
                  {"request_id", request_id},
                  {"action", "chat.send"},
                  {"params", std::move(params)}};
    // Invalid UTF-8 from a caller is replaced rather than thrown over.
    return frame.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string cancel_frame(const std::string& request_id) {
    Json frame = {{"type", "cancel"}, {"request_id", request_id}};
    return frame.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ping_frame() {
    // The ping carries no request_id.
    return R"({"type":"ping"})";
}

}  // namespace telmor::api
