#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"

namespace telmor::api {

// The envelope of one incoming frame.
struct WsMessage {
    std::string type;
    std::string request_id;
    std::optional<Json> data;  // absent and null alike
};

// A frame's text as a WsMessage: a JSON object with string `type` and `request_id`, neither
// given twice, nested no deeper than max_json_depth. None when it does not decode; `error`, when
// given, then says why.
std::optional<WsMessage> decode_ws_message(std::string_view text, std::string* error = nullptr);

namespace events {
struct Chunk {
    std::string request_id;
    std::string text;
    friend bool operator==(const Chunk&, const Chunk&) = default;
};
struct ToolStart {
    std::string request_id;
    std::string tool_name;
    std::string input;  // compact JSON text of the input
    friend bool operator==(const ToolStart&, const ToolStart&) = default;
};
struct ToolEnd {
    std::string request_id;
    std::string tool_name;
    std::uint64_t duration_ms = 0;
    bool success = false;
    std::optional<std::string> result;
    friend bool operator==(const ToolEnd&, const ToolEnd&) = default;
};
struct StatusChange {
    std::string request_id;
    std::string from;
    std::string to;
    friend bool operator==(const StatusChange&, const StatusChange&) = default;
};
struct Done {
    std::string request_id;
    friend bool operator==(const Done&, const Done&) = default;
};
struct Error {
    std::string request_id;
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
};
struct Connected {
    friend bool operator==(const Connected&, const Connected&) = default;
};
struct NewMessage {
    std::string session_id;
    std::string message_id;
    std::string role;
    std::string content;
    std::optional<std::string> agent_id;
    std::optional<std::string> thread_id;
    std::optional<Json> metadata;  // present-and-null is kept apart from absent
    friend bool operator==(const NewMessage&, const NewMessage&) = default;
};
struct Disconnected {
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
};
struct Pong {
    friend bool operator==(const Pong&, const Pong&) = default;
};
}  // namespace events

// One decoded event of the chat stream; match with std::visit or std::get_if.
using ChatEvent = std::variant<events::Chunk, events::ToolStart, events::ToolEnd,
                               events::StatusChange, events::Done, events::Error, events::Connected,
                               events::NewMessage, events::Disconnected, events::Pong>;

// Turns a message into its event; what cannot be placed becomes an Error event.
ChatEvent parse_ws_message(WsMessage message);

// The event for logs: "Chunk { request_id: \"r\", text: \"hi\" }", "Pong".
std::string debug_text(const ChatEvent& event);

}  // namespace telmor::api
