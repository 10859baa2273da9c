#include "util/display_name.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "base/utf8.hpp"

namespace telmor::util {

bool is_hidden_or_reordering(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||  // control characters
           c == 0x00AD ||                           // soft hyphen
           c == 0x034F ||                           // combining grapheme joiner
           c == 0x061C ||                           // Arabic letter mark
           c == 0x115F || c == 0x1160 ||            // Hangul fillers
           c == 0x17B4 || c == 0x17B5 ||            // Khmer inherent vowels
           c == 0x180E ||                           // Mongolian vowel separator
           (c >= 0x200B && c <= 0x200F) ||          // zero-width space, joiners, LRM, RLM
           (c >= 0x202A && c <= 0x202E) ||          // embeddings and overrides
           (c >= 0x2060 && c <= 0x206F) ||          // word joiner, invisible operators, isolates
           c == 0x3164 || c == 0xFFA0 ||            // Hangul fillers
           c == 0xFEFF ||                           // zero-width no-break space, byte order mark
           (c >= 0xFFF0 && c <= 0xFFFB) ||          // interlinear annotation
           (c >= 0x1D173 && c <= 0x1D17A) ||        // musical formatting
           (c >= 0xE0000 && c <= 0xE0FFF);          // tags, variation selectors supplement
}

std::vector<NamePiece> display_name_pieces(std::string_view name) {
    const std::string valid = with_valid_utf8(name);
    std::vector<NamePiece> out;
    for (std::size_t at = 0; at < valid.size();) {
        const auto ch = decode_utf8_at(valid, at);
        const std::size_t length = ch.length == 0 ? 1 : ch.length;
        if (ch.length != 0 && is_hidden_or_reordering(ch.code_point)) {
            out.push_back(
                {fmt::format("\\u{:04X}", static_cast<std::uint32_t>(ch.code_point)), true});
        } else {
            if (out.empty() || out.back().written_out)
                out.push_back({});
            out.back().text.append(valid, at, length);
        }
        at += length;
    }
    return out;
}

std::string display_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const auto& piece : display_name_pieces(name))
        out += piece.text;
    return out;
}

}  // namespace telmor::util
