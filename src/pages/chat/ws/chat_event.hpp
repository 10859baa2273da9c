/*
 * Declares the chat events decoded from the WebSocket as one variant, each alternative a plain
 * struct of the values that event carries.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/json.hpp"

// The decoded WebSocket events the chat engine consumes.
// TODO(chat): alias the agent client's event type here once it is available.
namespace telmor::chat {

namespace event {
// Chunk, ToolStart, ToolEnd, StatusChange, Done and Error name their request by request_id;
// NewMessage names a session and message instead, and the connection events carry nothing.
struct Chunk {
    std::string request_id;
    std::string text;
};
struct ToolStart {
    std::string request_id;
    std::string tool_name;
    std::string input;  // JSON text
};
struct ToolEnd {
    std::string request_id;
    std::string tool_name;
    std::uint64_t duration_ms = 0;
    bool success = false;
    std::optional<std::string> result;
};
struct StatusChange {
    std::string request_id;
    std::string from;
    std::string to;
};
struct Done {
    std::string request_id;
};
struct Error {
    std::string request_id;
    std::string message;
};
struct Connected {};
struct NewMessage {
    std::string session_id;
    std::string message_id;
    std::string role;
    std::string content;
    std::optional<std::string> agent_id;
    std::optional<std::string> thread_id;
    // Already parsed, unlike ToolStart's input, which stays JSON text.
    std::optional<Json> metadata;
};
struct Disconnected {};
struct Pong {};
}  // namespace event

using ChatEvent = std::variant<event::Chunk, event::ToolStart, event::ToolEnd, event::StatusChange,
                               event::Done, event::Error, event::Connected, event::NewMessage,
                               event::Disconnected, event::Pong>;

}  // namespace telmor::chat
