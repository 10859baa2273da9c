#pragma once

#include <string_view>

namespace telmor {

// Whether `code_point` has the Unicode White_Space property: the ASCII blanks and controls
// U+0009..U+000D and U+0020, and U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000. Not U+200B or U+FEFF, which are formatting characters.
bool is_white_space(char32_t code_point) noexcept;

// `text` without the White_Space characters at either end. Bytes that are not well-formed
// UTF-8 are never white space, so they (and all inside them) stay.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace telmor
