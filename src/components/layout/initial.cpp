#include "components/layout/initial.hpp"

#include <cwctype>
#include <locale>

#include "base/utf8.hpp"

namespace telmor::components {
namespace {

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
    // A byte that starts no well-formed sequence stands for itself.
    const Utf8Char first = decode_utf8_at(name, 0);
    const std::size_t length = first.length == 0 ? 1 : first.length;
    const char32_t cp = first.length == 0 ? static_cast<unsigned char>(name[0]) : first.code_point;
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
