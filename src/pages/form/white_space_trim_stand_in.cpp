/*
 * Trims Unicode White_Space from both ends of a UTF-8 string view without copying: it decodes
 * forward from the start and backward from the end, stopping at the first code point that is not
 * white space or at the first byte that does not begin a well-formed sequence.
 */
#include "pages/form/white_space_trim_stand_in.hpp"

#include <cstdint>
#include <optional>

namespace telmor::pages {
namespace {

// Only these exact code points and ranges count; anything else, such as a letter, ends the trim.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// The well-formed sequence starting at `at` (shortest form, no surrogates), or none.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size())
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms fail here: C0 80 decodes to 0, below the 2-byte minimum of 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return Decoded{value, length};
}

// Where the sequence that ends just before `end` starts, when it is one well-formed sequence.
std::optional<Decoded> decode_before(std::string_view text, std::size_t end) {
    // Tries 1 to 4 bytes back: for "é" as C3 A9, the lone A9 is no lead byte, and C3 decodes with
    // length 2, so that is returned.
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        auto decoded = decode_at(text, end - length);
        if (decoded && decoded->length == length)
            return decoded;
    }
    return std::nullopt;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto decoded = decode_at(text, begin);
        if (!decoded || !is_white_space(decoded->code_point))
            break;
        begin += decoded->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Scanning within text.substr(begin) keeps the backward walk from reaching bytes already
        // trimmed at the front.
        auto decoded = decode_before(text.substr(begin), end - begin);
        if (!decoded || !is_white_space(decoded->code_point))
            break;
        end -= decoded->length;
    }
    return text.substr(begin, end - begin);
}

}  // namespace telmor::pages
