#include "components/context_panel/text/unicode_text.hpp"

#include <locale.h>
#include <wctype.h>

namespace telmor::components::unicode {
namespace {

// The classification tables of the C library's UTF-8 locale, whatever locale the process runs
// in: glibc's C.UTF-8 carries the full Unicode character classes and case mappings.
locale_t unicode_locale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l != static_cast<locale_t>(0) ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

CodePoint decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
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
        return {U'\uFFFD', 1};
    }
    if (at + length > text.size())
        return {U'\uFFFD', 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {U'\uFFFD', 1};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {U'\uFFFD', 1};
    return {value, length};
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return iswalnum_l(static_cast<wint_t>(c), unicode_locale()) != 0;
}

bool is_white_space(char32_t c) {
    // The C library leaves out the no-break spaces; Unicode counts them.
    if (c == 0x85 || c == 0xA0 || c == 0x2007 || c == 0x202F)
        return true;
    return iswspace_l(static_cast<wint_t>(c), unicode_locale()) != 0;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto cp = decode_at(text, at);
        if (cp.value < 0x80) {
            const char c = text[at];
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        } else if (cp.value == U'\uFFFD' && cp.length == 1) {
            out += text[at];
        } else {
            append_utf8(static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp.value), unicode_locale())), out);
        }
        at += cp.length;
    }
    return out;
}

}  // namespace telmor::components::unicode
