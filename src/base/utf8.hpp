#pragma once

#include <string>
#include <string_view>

namespace telmor {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string with_valid_utf8(std::string_view text);

}  // namespace telmor
