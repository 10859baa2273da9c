/*
 * Reads the agent's answers and the server's chat records from JSON values into the structs of
 * types.hpp, and builds the JSON of an action request. Every record reader goes through
 * FieldReader, which takes a field by name from an object or by position from an array, so both
 * forms read alike. Errors come back as Failure values whose text names the field and the kind of
 * value found. read_action_response_text adds a parser callback so that a repeated answer field is
 * refused before the parsed value is read. The list readers apply one record reader to each
 * element and stop at the first failure.
 */
#include "api/types.hpp"

#include <fmt/format.h>

#include <array>

#include "base/json_read.hpp"

namespace telmor::api {

namespace {

using util::fail;
using util::Failure;

// Noun for a JSON value's kind, used in error texts; signed and unsigned integers both read
// "integer", and any other kind falls to "value".
const char* kind_name(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::string:
            return "string";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer";
        case Json::value_t::number_float:
            return "floating point";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// For example, `success` sent as "yes" gives "invalid type for `success`: string, expected a
// boolean".
Failure invalid_type(const char* key, const Json& v, const char* expected) {
    return fail(fmt::format("invalid type for `{}`: {}, expected {}", key, kind_name(v), expected));
}

// Reads a record field by field from an object, or positionally from an array, as the agent
// may send either form.
class FieldReader {
  public:
    FieldReader(const Json& value, const char* record) : value_(value), record_(record) {}

    bool shape_ok() const { return value_.is_object() || value_.is_array(); }
    std::string shape_error() const {
        return fmt::format("invalid type: {}, expected struct {}", kind_name(value_), record_);
    }

    // The value of field number `index` named `key`, or nullptr when absent.
    const Json* find(size_t index, const char* key) const {
        if (value_.is_object()) {
            auto it = value_.find(key);
            return it == value_.end() ? nullptr : &*it;
        }
        return index < value_.size() ? &value_[index] : nullptr;
    }

    // Once `err` holds a failure, later calls do nothing and return false, so a chain of calls
    // reports the first failing field in call order and the caller checks `err` once at the end.
    bool required_string(size_t index, const char* key, std::string& out,
                         std::optional<Failure>& err) const {
        if (err)
            return false;
        const Json* v = find(index, key);
        if (!v) {
            err = fail(fmt::format("missing field `{}`", key));
            return false;
        }
        if (!v->is_string()) {
            err = invalid_type(key, *v, "a string");
            return false;
        }
        out = v->get<std::string>();
        return true;
    }

    // An absent field and a JSON null both leave `out` untouched; only a value of another kind
    // sets `err`.
    void optional_string(size_t index, const char* key, std::optional<std::string>& out,
                         std::optional<Failure>& err) const {
        if (err)
            return;
        const Json* v = find(index, key);
        if (!v || v->is_null())
            return;
        if (!v->is_string()) {
            err = invalid_type(key, *v, "a string");
            return;
        }
        out = v->get<std::string>();
    }

  private:
    const Json& value_;
    const char* record_;
};

// Reserves for the whole array, then reads in order; the first element that fails ends the read,
// its error is returned and the elements already read are dropped.
template <typename T, typename Read>
Result<std::vector<T>> read_list(const Json& value, Read read) {
    if (!value.is_array()) {
        return fail(fmt::format("invalid type: {}, expected a sequence", kind_name(value)));
    }
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto item = read(element);
        if (!item)
            return fail(std::move(item).error());
        out.push_back(std::move(*item));
    }
    return out;
}

}  // namespace

// Keys are written only for the optional members that hold a value, so an empty `params` or
// `request_id` is left out rather than sent as null.
Json to_json(const ActionRequest& request) {
    Json out = Json::object();
    out["action"] = request.action;
    if (request.params)
        out["params"] = *request.params;
    if (request.request_id)
        out["request_id"] = *request.request_id;
    return out;
}

// `success` must be present and a boolean; `data` may be any JSON kind and is kept as is, while
// null counts as absent.
Result<ActionResponse> read_action_response(const Json& value) {
    FieldReader r(value, "ActionResponse");
    if (!r.shape_ok())
        return fail(r.shape_error());
    ActionResponse out;
    const Json* success = r.find(0, "success");
    if (!success)
        return fail("missing field `success`");
    if (!success->is_boolean())
        return invalid_type("success", *success, "a boolean");
    out.success = success->get<bool>();
    if (const Json* data = r.find(1, "data"); data && !data->is_null())
        out.data = *data;
    std::optional<Failure> err;
    r.optional_string(2, "error", out.error, err);
    if (err)
        return std::move(*err);
    // This JSON library stores non-negative integers as unsigned, so the signed branch sees only
    // negatives: -5 gives "invalid value for `duration_ms`: integer -5, expected u64", while 5.0
    // is refused as a floating point value.
    if (const Json* d = r.find(3, "duration_ms"); d && !d->is_null()) {
        if (d->is_number_unsigned()) {
            out.duration_ms = d->get<std::uint64_t>();
        } else if (d->is_number_integer()) {
            return fail(fmt::format("invalid value for `duration_ms`: integer {}, expected u64",
                                    d->get<std::int64_t>()));
        } else {
            return invalid_type("duration_ms", *d, "u64");
        }
    }
    return out;
}

// Duplicates must be caught while parsing, since the finished value keeps only one of two equal
// keys.
Result<ActionResponse> read_action_response_text(std::string_view body) {
    std::string duplicate;
    std::array<bool, 4> seen{};
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Only key events at depth 1, the members of a top-level object, are checked, so a
        // positional array answer never counts as duplicated; checking stops once one duplicate is
        // recorded.
        if (event != Json::parse_event_t::key || depth != 1 || !duplicate.empty())
            return true;
        static constexpr std::array<std::string_view, 4> fields{"success", "data", "error",
                                                                "duration_ms"};
        const auto& key = parsed.get_ref<const std::string&>();
        // Unknown keys match no entry and may repeat freely; `seen` is indexed in step with
        // `fields`.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (key != fields[i])
                continue;
            if (seen[i])
                duplicate = key;
            seen[i] = true;
        }
        return true;
    };
    auto read = read_json(body, callback);
    // A syntax error is returned before any duplicate, so it takes precedence.
    if (!read.value)
        return fail(std::move(read.error));
    if (!duplicate.empty())
        return fail(fmt::format("duplicate field `{}`", duplicate));
    return read_action_response(*read.value);
}

// In the array form the positions follow the struct's member order, from `id` at 0 to `updated_at`
// at 6.
Result<ChatSession> read_chat_session(const Json& value) {
    FieldReader r(value, "ChatSession");
    if (!r.shape_ok())
        return fail(r.shape_error());
    ChatSession s;
    std::optional<Failure> err;
    r.required_string(0, "id", s.id, err);
    r.optional_string(1, "title", s.title, err);
    r.required_string(2, "agent_model", s.agent_model, err);
    r.optional_string(3, "agent_id", s.agent_id, err);
    r.optional_string(4, "project_id", s.project_id, err);
    r.required_string(5, "created_at", s.created_at, err);
    r.required_string(6, "updated_at", s.updated_at, err);
    if (err)
        return std::move(*err);
    return s;
}

Result<ChatMessage> read_chat_message(const Json& value) {
    FieldReader r(value, "ChatMessage");
    if (!r.shape_ok())
        return fail(r.shape_error());
    ChatMessage m;
    std::optional<Failure> err;
    r.required_string(0, "id", m.id, err);
    r.required_string(1, "session_id", m.session_id, err);
    r.required_string(2, "role", m.role, err);
    r.required_string(3, "content", m.content, err);
    // `metadata` keeps any non-null JSON as is, like `data` of an answer.
    if (const Json* meta = r.find(4, "metadata"); meta && !meta->is_null())
        m.metadata = *meta;
    r.optional_string(5, "agent_id", m.agent_id, err);
    r.optional_string(6, "thread_id", m.thread_id, err);
    r.required_string(7, "created_at", m.created_at, err);
    if (err)
        return std::move(*err);
    return m;
}

// A failing element fails the whole list with that element's own message.
Result<std::vector<ChatSession>> read_chat_sessions(const Json& value) {
    return read_list<ChatSession>(value, read_chat_session);
}

Result<std::vector<ChatMessage>> read_chat_messages(const Json& value) {
    return read_list<ChatMessage>(value, read_chat_message);
}

}  // namespace telmor::api
