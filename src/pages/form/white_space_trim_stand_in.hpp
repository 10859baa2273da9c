#pragma once

#include <string_view>

// Stand-in for the shared Unicode White_Space trim until it lands in the common helpers; the
// pages call only these two, so switching is a change of this file's callers' include.
namespace telmor::pages {

// `text` without the characters of the Unicode White_Space property at either end. Bytes that
// are not well-formed UTF-8 are kept as they are.
std::string_view trim_white_space(std::string_view text);

// Whether nothing but White_Space is left.
inline bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

}  // namespace telmor::pages
