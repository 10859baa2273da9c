#include "base/json_read.hpp"

#include <fmt/format.h>

namespace telmor {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > limit)
                    return true;
                break;
            case ']':
            case '}':
                if (depth > 0)
                    --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

JsonRead read_json(std::string_view text, const Json::parser_callback_t& callback) {
    // Checked first: the parser itself copes with any depth, but what is done with the value
    // afterwards (dump, copy, compare) recurses once per level.
    if (json_nests_deeper_than(text, max_json_depth))
        return {std::nullopt, fmt::format("nested deeper than {} levels", max_json_depth)};
    try {
        return {Json::parse(text.begin(), text.end(), callback), {}};
    } catch (const Json::exception& e) {
        // parse_error, and out_of_range for a number no double holds (1e400).
        return {std::nullopt, e.what()};
    }
}

}  // namespace telmor
