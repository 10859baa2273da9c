/*
 * Looks up one member of a JSON object by key and returns it only when it has the wanted type,
 * with nullopt in every other case.
 */
#include "base/json_member.hpp"

namespace telmor {

std::optional<std::string> string_member(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::uint64_t> non_negative_integer_member(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    // This check comes first because values above the int64 range exist only as unsigned; negative
    // integers fall to the signed check, and floats such as 3.0 match neither.
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

}  // namespace telmor
