#include "components/layout/initial.hpp"

#include <cwctype>
#include <locale>

namespace telmor::components {
namespace {

// Decodes the first UTF-8 sequence; invalid bytes stand for themselves.
std::pair<char32_t, size_t> first_code_point(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || length > text.size())
        return {lead, 1};
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return {lead, 1};
        cp = (cp << 6) | (next & 0x3F);
    }
    return {cp, length};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Letters whose upper case is longer than one character (the unconditional special casings
// that start a word in Latin, Greek and Armenian text).
const char* special_upper(char32_t cp) {
    switch (cp) {
        case 0x00DF:
            return "SS";
        case 0x0149:
            return "\u02BCN";
        case 0x01F0:
            return "J\u030C";
        case 0x0587:
            return "\u0535\u0552";
        case 0xFB00:
            return "FF";
        case 0xFB01:
            return "FI";
        case 0xFB02:
            return "FL";
        case 0xFB03:
            return "FFI";
        case 0xFB04:
            return "FFL";
        case 0xFB05:
            return "ST";
        case 0xFB06:
            return "ST";
        default:
            return nullptr;
    }
}

}  // namespace

std::string upper_initial(std::string_view name) {
    if (name.empty())
        return "?";
    const auto [cp, length] = first_code_point(name);
    if (const char* special = special_upper(cp))
        return special;
    if (length == 1 && cp >= 0x80)
        return std::string(name.substr(0, 1));
    // The wide-character tables of the C.UTF-8 locale know the simple mappings of all scripts.
    static const std::locale unicode("C.UTF-8");
    std::string out;
    append_utf8(out, static_cast<char32_t>(std::toupper(static_cast<wchar_t>(cp), unicode)));
    return out;
}

}  // namespace telmor::components
