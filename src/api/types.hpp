#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "util/result.hpp"

namespace telmor::api {

using util::Result;

// The envelope of one action: a dotted name and its parameters.
struct ActionRequest {
    std::string action;
    std::optional<Json> params;
    std::optional<std::string> request_id;
};

// Compact JSON value of the envelope; absent fields are left out.
Json to_json(const ActionRequest& request);

// The agent's answer to an action. `success` false is an answer too; callers decide.
struct ActionResponse {
    bool success = false;
    std::optional<Json> data;  // absent when the agent sent none or null
    std::optional<std::string> error;
    std::optional<std::uint64_t> duration_ms;

    friend bool operator==(const ActionResponse&, const ActionResponse&) = default;
};

// Reads an answer (an object, or an array holding the fields in order). Fails with a reader
// message such as "missing field `success`".
Result<ActionResponse> read_action_response(const Json& value);
// Reads an answer from the bytes of an HTTP body (a remote agent's or the account backend's).
// Unlike a JSON value read first (where the last of two equal keys counts), a field of the answer
// given twice makes it invalid: "duplicate field `success`". A syntax error comes back as the
// JSON reader's message.
Result<ActionResponse> read_action_response_text(std::string_view body);

// A server-side chat session.
struct ChatSession {
    std::string id;
    std::optional<std::string> title;
    std::string agent_model;
    std::optional<std::string> agent_id;
    std::optional<std::string> project_id;
    std::string created_at;
    std::string updated_at;

    friend bool operator==(const ChatSession&, const ChatSession&) = default;
};

// One stored message of a session's history.
struct ChatMessage {
    std::string id;
    std::string session_id;
    std::string role;
    std::string content;
    std::optional<Json> metadata;
    std::optional<std::string> agent_id;
    std::optional<std::string> thread_id;
    std::string created_at;

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

Result<ChatSession> read_chat_session(const Json& value);
Result<ChatMessage> read_chat_message(const Json& value);
// A list fails as a whole when it is not an array or one element does not read.
Result<std::vector<ChatSession>> read_chat_sessions(const Json& value);
Result<std::vector<ChatMessage>> read_chat_messages(const Json& value);

}  // namespace telmor::api
