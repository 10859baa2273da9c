/*
 * Implements percent decoding and two encoders that share one loop and differ only in which bytes
 * they keep as written.
 */
#include "base/percent_encoding.hpp"

namespace telmor {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool is_path_segment_char(char c) {
    return is_unreserved(c) || std::string_view("!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

template <typename Keep>
std::string encode_all_but(std::string_view text, Keep keep) {
    // Each escaped byte becomes "%" followed by two upper-case hex digits, one for its high nibble
    // and one for its low: a space (0x20) becomes "%20" and 0xE9 becomes "%E9".
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (keep(ch)) {
            out += ch;
        } else {
            // The cast to unsigned makes bytes above 0x7F give a high nibble from 8 to F instead
            // of a negative index.
            const auto c = static_cast<unsigned char>(ch);
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%": in "a%4" there are not, so the "%" and the "4" are
        // copied as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string percent_encode(std::string_view text) {
    return encode_all_but(text, is_unreserved);
}

std::string percent_encode_path_segment(std::string_view segment) {
    return encode_all_but(segment, is_path_segment_char);
}

}  // namespace telmor
