/*
 * Classifies code points as Unicode White_Space and trims such characters from both ends of UTF-8
 * text without copying.
 */
#include "base/white_space.hpp"

#include "base/utf8.hpp"

namespace telmor {

bool is_white_space(char32_t cp) noexcept {
    switch (cp) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    // Stops at the first malformed byte as well as the first non-blank character.
    while (begin < text.size()) {
        const Utf8Char c = decode_utf8_at(text, begin);
        if (c.length == 0 || !is_white_space(c.code_point))
            break;
        begin += c.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back to the lead byte of the last character: for U+3000 (three bytes) it passes
        // two continuation bytes, decode gives length 3, equal to end - start, and end moves back
        // three.
        const std::size_t start = utf8_boundary_at_or_below(text, end - 1);
        const Utf8Char c = decode_utf8_at(text, start);
        // The last character must end exactly at `end`; anything else is not well-formed.
        if (c.length != end - start || !is_white_space(c.code_point))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace telmor
