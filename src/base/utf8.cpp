/*
 * Decodes, checks, repairs, cuts and encodes UTF-8 over string_views without copying, except where
 * a new string is built. decode_utf8_at is the one test of a well-formed character that validation
 * and repair both build on, so they always agree.
 */
#include "base/utf8.hpp"

namespace telmor {

Utf8Char decode_utf8_at(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A lone continuation byte (10xxxxxx) matches none of the lead patterns below and falls
    // through to length 0.
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return {};
    }
    // Compared against the bytes left after `at` (at < size, so no underflow): a 3-byte lead in
    // the last two bytes sees 2 < 3 and fails.
    if (length > text.size() - at)
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return {};
        cp = (cp << 6) | (next & 0x3F);
    }
    // Indexed by length to reject overlong forms: lead 0xC1 with continuation 0xBF builds 0x7F,
    // below 0x80, so length 0.
    static constexpr char32_t min_for_length[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_length[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, length};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decode_utf8_at(text, i).length;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string with_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decode_utf8_at(text, i).length;
        // Only the one bad byte is replaced and skipped, so each following byte is tried again as
        // a lead; three stray bytes give three replacements.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::size_t utf8_boundary_at_or_below(std::string_view text, std::size_t offset) noexcept {
    if (offset >= text.size())
        return text.size();
    // At offset 0 the loop stops whatever the byte there, so text that begins with stray
    // continuation bytes gives 0.
    while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        --offset;
    return offset;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept {
    return text.substr(0, utf8_boundary_at_or_below(text, max_bytes));
}

// Picks the shortest form that fits: 0xE9 is under 0x800, so it gets two bytes, 0xC3 then 0xA9.
std::size_t encode_utf8(char32_t cp, char (&out)[4]) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF) {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}

void append_utf8(std::string& out, char32_t code_point) {
    char bytes[4];
    out.append(bytes, encode_utf8(code_point, bytes));
}

}  // namespace telmor
