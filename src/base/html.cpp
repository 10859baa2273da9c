#include "base/html.hpp"

namespace telmor {
namespace {

void escape_into(std::string_view text, std::string& out, bool quote) {
    out.reserve(out.size() + text.size());
    // Byte-wise is safe for UTF-8: the escaped characters never occur inside a multi-byte sequence.
    for (char c : text) {
        switch (c) {
            case '"':
                out += quote ? "&quot;" : "\"";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

void html_escape_into(std::string_view text, std::string& out) {
    escape_into(text, out, true);
}

void html_escape_text_into(std::string_view text, std::string& out) {
    escape_into(text, out, false);
}

}  // namespace telmor
