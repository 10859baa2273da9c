#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace telmor::pages::tool_bodies {

// A tool call's input or result text as JSON; text that does not parse (or nests absurdly deep)
// counts as null, so every lookup in it finds nothing.
Json parse_call_json(std::string_view text);

// The value under a chain of object members ({"data", "count"} for /data/count), or null.
const Json* find_path(const Json& value, std::initializer_list<std::string_view> members);
const Json* find_member(const Json& value, std::string_view member);

// Only a JSON string counts as a text, only a non-negative integer as a number.
std::optional<std::string_view> as_text(const Json* value);
std::optional<std::uint64_t> as_count(const Json* value);

std::optional<std::string_view> text_member(const Json& value, std::string_view member);
std::optional<std::uint64_t> count_member(const Json& value, std::string_view member);

}  // namespace telmor::pages::tool_bodies
