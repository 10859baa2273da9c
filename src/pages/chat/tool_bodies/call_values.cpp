/*
 * Reads values out of a tool call's parsed JSON without throwing. Each lookup returns null or
 * nullopt when a member is missing or has the wrong type, so summaries can chain lookups and fall
 * back with value_or.
 */
#include "pages/chat/tool_bodies/call_values.hpp"

#include "base/json_read.hpp"

namespace telmor::pages::tool_bodies {

Json parse_call_json(std::string_view text) {
    JsonRead read = read_json(text);
    // A failed read leaves read.value empty, and the result is a default-constructed null Json.
    return read.value ? std::move(*read.value) : Json();
}

const Json* find_member(const Json& value, std::string_view member) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto it = value.find(member);
    return it == value.end() ? nullptr : &*it;
}

const Json* find_path(const Json& value, std::initializer_list<std::string_view> members) {
    // An empty member list returns the value itself.
    const Json* at = &value;
    for (const std::string_view member : members) {
        at = find_member(*at, member);
        if (at == nullptr) {
            return nullptr;
        }
    }
    return at;
}

std::optional<std::string_view> as_text(const Json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    // The view points into the Json's own string, so it is valid only while that Json lives.
    return std::string_view(value->get_ref<const std::string&>());
}

std::optional<std::uint64_t> as_count(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        return value->get<std::uint64_t>();
    }
    // Floating-point numbers never count, not even 3.0, and a negative integer such as -1 is
    // rejected.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<std::string_view> text_member(const Json& value, std::string_view member) {
    return as_text(find_member(value, member));
}

std::optional<std::uint64_t> count_member(const Json& value, std::string_view member) {
    return as_count(find_member(value, member));
}

}  // namespace telmor::pages::tool_bodies
