/*
 * Turns incoming chat frame text into typed events in two steps: decode_ws_message checks the
 * envelope and yields a WsMessage, then parse_ws_message maps its type, and for "event" the data's
 * kind, to one ChatEvent alternative. The readers below are lenient, so a missing or wrongly typed
 * field becomes an empty string, zero, false or none. Only a malformed envelope is refused.
 * debug_text renders any event as one log line.
 */
#include "api/ws_decode.hpp"

#include <fmt/format.h>

#include <array>

#include "base/json_read.hpp"

namespace telmor::api {

namespace {

using namespace events;

// Null when data is absent, is not an object, or lacks the key; every reader below goes through
// here.
const Json* find(const std::optional<Json>& data, const char* key) {
    if (!data || !data->is_object())
        return nullptr;
    auto it = data->find(key);
    return it == data->end() ? nullptr : &*it;
}

// A missing or non-string value reads as an empty string, so a number 5 under the key gives ""
// rather than "5".
std::string text_of(const std::optional<Json>& data, const char* key) {
    const Json* v = find(data, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Unlike text_of, this keeps an absent or non-string value apart from a present empty string.
std::optional<std::string> optional_text_of(const std::optional<Json>& data, const char* key) {
    const Json* v = find(data, key);
    if (v && v->is_string())
        return v->get<std::string>();
    return std::nullopt;
}

// A missing or non-string kind reads as empty and falls through to the Error at the end, as does
// any kind not listed.
ChatEvent parse_event(std::string request_id, const std::optional<Json>& data) {
    const std::string kind = text_of(data, "kind");
    if (kind == "tool_call_start") {
        // Absent input gives an empty string; any present value, null included, goes through
        // to_compact.
        const Json* input = find(data, "input");
        return ToolStart{std::move(request_id), text_of(data, "tool_name"),
                         input ? to_compact(*input) : std::string()};
    }
    if (kind == "tool_call_end") {
        const Json* duration = find(data, "duration_ms");
        const Json* success = find(data, "success");
        // Only a non-negative integer counts as a duration, so 12.5 or -3 gives 0; success is true
        // only for a boolean true, not for 1 or "true".
        return ToolEnd{
            std::move(request_id), text_of(data, "tool_name"),
            duration && duration->is_number_unsigned() ? duration->get<std::uint64_t>() : 0,
            success && success->is_boolean() && success->get<bool>(),
            optional_text_of(data, "result")};
    }
    if (kind == "status_change") {
        return StatusChange{std::move(request_id), text_of(data, "from"), text_of(data, "to")};
    }
    // NewMessage carries no request_id: the frame's id is dropped for this kind.
    if (kind == "new_message") {
        // Unlike the top-level data, a null metadata is kept as a Json null rather than none.
        const Json* metadata = find(data, "metadata");
        return NewMessage{text_of(data, "session_id"),
                          text_of(data, "message_id"),
                          text_of(data, "role"),
                          text_of(data, "content"),
                          optional_text_of(data, "agent_id"),
                          optional_text_of(data, "thread_id"),
                          metadata ? std::optional<Json>(*metadata) : std::nullopt};
    }
    return Error{std::move(request_id), "Unknown event kind: " + kind};
}

// Renders the string as a JSON literal, quotes and escapes included, so the log line shows exactly
// what arrived.
std::string quoted(const std::string& s) {
    return Json(s).dump();
}

std::string quoted(const std::optional<std::string>& s) {
    return s ? "Some(" + quoted(*s) + ")" : "None";
}

std::string quoted(const std::optional<Json>& v) {
    return v ? "Some(" + to_compact(*v) + ")" : "None";
}

}  // namespace

std::optional<WsMessage> decode_ws_message(std::string_view text, std::string* error) {
    // Keys given twice at the top level make the frame ambiguous: it does not decode.
    bool duplicate = false;
    // One flag each for type, request_id and data, in that order; other top-level keys may repeat.
    std::array<bool, 3> seen{};
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Depth 1 keys belong to the outermost object; repeated keys inside nested objects are
        // allowed.
        if (event == Json::parse_event_t::key && depth == 1) {
            const auto& key = parsed.get_ref<const std::string&>();
            int index = key == "type" ? 0 : key == "request_id" ? 1 : key == "data" ? 2 : -1;
            if (index >= 0) {
                auto slot = static_cast<std::size_t>(index);
                if (seen[slot])
                    duplicate = true;
                seen[slot] = true;
            }
        }
        // Returning true keeps every parsed value; the callback only observes.
        return true;
    };
    auto read = read_json(text, callback);
    // `error` is written only on refusal; a successful decode leaves it as the caller set it.
    auto refuse = [&](std::string why) -> std::optional<WsMessage> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    // A parse failure is reported before a duplicate, with the reader's own error text.
    if (!read.value)
        return refuse(std::move(read.error));
    Json& value = *read.value;
    if (duplicate)
        return refuse("a key is given twice");
    if (!value.is_object())
        return refuse("not an object");
    auto type = value.find("type");
    auto request_id = value.find("request_id");
    if (type == value.end() || !type->is_string() || request_id == value.end() ||
        !request_id->is_string()) {
        return refuse("no text type and request_id");
    }
    // The strings are moved out of the parsed tree, which is discarded on return.
    WsMessage message{std::move(type->get_ref<std::string&>()),
                      std::move(request_id->get_ref<std::string&>()), std::nullopt};
    if (auto data = value.find("data"); data != value.end() && !data->is_null())
        message.data = std::move(*data);
    return message;
}

ChatEvent parse_ws_message(WsMessage message) {
    const std::string& type = message.type;
    // Both names end a request in the same way.
    if (type == "done" || type == "result")
        return Done{std::move(message.request_id)};
    if (type == "pong")
        return Pong{};
    // A chunk without a string text still yields a Chunk, with empty text.
    if (type == "chunk")
        return Chunk{std::move(message.request_id), text_of(message.data, "text")};
    if (type == "error") {
        const Json* text = find(message.data, "message");
        return Error{std::move(message.request_id),
                     text && text->is_string() ? text->get<std::string>() : "Unknown error"};
    }
    if (type == "event")
        return parse_event(std::move(message.request_id), message.data);
    // An unknown type is not dropped: it arrives as an Error naming the type, with the frame's
    // request_id.
    return Error{std::move(message.request_id), "Unknown message type: " + type};
}

std::string debug_text(const ChatEvent& event) {
    // One overload per ChatEvent alternative; std::visit does not compile if an alternative lacks
    // one here.
    struct Printer {
        std::string operator()(const Chunk& e) const {
            return fmt::format("Chunk {{ request_id: {}, text: {} }}", quoted(e.request_id),
                               quoted(e.text));
        }
        std::string operator()(const ToolStart& e) const {
            return fmt::format("ToolStart {{ request_id: {}, tool_name: {}, input: {} }}",
                               quoted(e.request_id), quoted(e.tool_name), quoted(e.input));
        }
        std::string operator()(const ToolEnd& e) const {
            // duration_ms prints as a bare number and success as true or false.
            return fmt::format(
                "ToolEnd {{ request_id: {}, tool_name: {}, duration_ms: {}, success: {}, result: "
                "{} }}",
                quoted(e.request_id), quoted(e.tool_name), e.duration_ms, e.success,
                quoted(e.result));
        }
        std::string operator()(const StatusChange& e) const {
            return fmt::format("StatusChange {{ request_id: {}, from: {}, to: {} }}",
                               quoted(e.request_id), quoted(e.from), quoted(e.to));
        }
        std::string operator()(const Done& e) const {
            return fmt::format("Done {{ request_id: {} }}", quoted(e.request_id));
        }
        std::string operator()(const Error& e) const {
            return fmt::format("Error {{ request_id: {}, message: {} }}", quoted(e.request_id),
                               quoted(e.message));
        }
        std::string operator()(const Connected&) const { return "Connected"; }
        std::string operator()(const NewMessage& e) const {
            return fmt::format(
                "NewMessage {{ session_id: {}, message_id: {}, role: {}, content: {}, agent_id: "
                "{}, thread_id: {}, "
                "metadata: {} }}",
                quoted(e.session_id), quoted(e.message_id), quoted(e.role), quoted(e.content),
                quoted(e.agent_id), quoted(e.thread_id), quoted(e.metadata));
        }
        std::string operator()(const Disconnected&) const { return "Disconnected"; }
        std::string operator()(const Pong&) const { return "Pong"; }
    };
    return std::visit(Printer{}, event);
}

}  // namespace telmor::api
