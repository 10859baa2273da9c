#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"

namespace telmor::api {

// The outgoing frames of the chat stream, as compact JSON with sorted keys.
std::string chat_send_frame(const std::string& session_id, const std::string& message,
                            const std::string& message_id, const std::vector<Json>& attachments,
                            const std::string& request_id);
std::string cancel_frame(const std::string& request_id);
std::string ping_frame();

}  // namespace telmor::api
