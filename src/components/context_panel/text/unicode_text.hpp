#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The few Unicode questions the panel's views ask of agent text: code points out of UTF-8,
// letters and digits and lower case. Malformed bytes read as U+FFFD, one byte each.
namespace telmor::components::unicode {

struct CodePoint {
    char32_t value;
    std::size_t length;  // bytes it took
};

// The code point starting at `at` (which must be < text.size()).
CodePoint decode_at(std::string_view text, std::size_t at);

bool is_alphanumeric(char32_t c);

// Every code point mapped to its lower-case form; malformed bytes are kept as they were.
std::string to_lower(std::string_view text);

}  // namespace telmor::components::unicode
