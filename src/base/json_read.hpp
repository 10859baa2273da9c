#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace telmor {

// Deeper than any answer, frame or manifest of ours needs; shallow enough that the recursive
// copy, comparison and dump of a value never come near the end of a thread's stack.
inline constexpr std::size_t max_json_depth = 128;

// Whether arrays and objects in `text` nest deeper than `limit` (strings are skipped). Exact for
// valid JSON; for other text the parse fails anyway.
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

// JSON text from outside, read: a value, or the reason it was refused.
struct JsonRead {
    std::optional<Json> value;
    std::string error;  // set when `value` is absent
};

// Never throws: a syntax error, a number out of range and nesting deeper than max_json_depth
// all come back as a refusal. `callback` is nlohmann's parser callback, for readers that look at
// keys as they are parsed.
JsonRead read_json(std::string_view text, const Json::parser_callback_t& callback = nullptr);

}  // namespace telmor
