/*
 * Decodes UTF-8 code points and answers letter-or-digit and lower-case questions. ASCII rules
 * apply below 0x80 and the C library's C.UTF-8 locale tables above it. The locale is opened once,
 * on first use, and shared by is_alphanumeric and to_lower.
 */
#include "components/context_panel/text/unicode_text.hpp"

#include <locale.h>
#include <wctype.h>

#include "base/utf8.hpp"

namespace telmor::components::unicode {
namespace {

// The classification tables of the C library's UTF-8 locale, whatever locale the process runs
// in: glibc's C.UTF-8 carries the full Unicode character classes and case mappings.
locale_t unicode_locale() {
    // A function-local static is initialised once, even across threads. When C.UTF-8 cannot be
    // opened, the "C" locale is used instead.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l != static_cast<locale_t>(0)
                   ? l
                   : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

}  // namespace

CodePoint decode_at(std::string_view text, std::size_t at) {
    const auto decoded = decode_utf8_at(text, at);
    // A zero length from the decoder means malformed input. Taking one byte as U+FFFD still moves
    // the caller's loop forward.
    if (decoded.length == 0)
        return {U'\uFFFD', 1};
    return {decoded.code_point, decoded.length};
}

bool is_alphanumeric(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return iswalnum_l(static_cast<wint_t>(c), unicode_locale()) != 0;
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
            append_utf8(out, static_cast<char32_t>(
                                 towlower_l(static_cast<wint_t>(cp.value), unicode_locale())));
        }
        at += cp.length;
    }
    return out;
}

}  // namespace telmor::components::unicode
