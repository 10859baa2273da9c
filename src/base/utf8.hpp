#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace telmor {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string with_valid_utf8(std::string_view text);

// One character read from UTF-8 text.
struct Utf8Char {
    char32_t code_point = 0;
    std::size_t length = 0;  // in bytes; 0 when no well-formed sequence starts there
};

// The character that starts at text[at] (at < text.size()). A byte that starts no well-formed
// sequence (a continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a
// sequence cut short) gives length 0. Pure arithmetic: safe in a signal handler.
Utf8Char decode_utf8_at(std::string_view text, std::size_t at) noexcept;

// The largest offset at or below `offset` that does not fall inside a character: continuation
// bytes are stepped back over. `offset` at or past the end gives text.size().
std::size_t utf8_boundary_at_or_below(std::string_view text, std::size_t offset) noexcept;

// The longest head of `text` of at most `max_bytes` that does not cut a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept;

// Writes `code_point` as UTF-8 into `out`; returns the bytes written, 0 past U+10FFFF.
std::size_t encode_utf8(char32_t code_point, char (&out)[4]) noexcept;

// Appends `code_point` as UTF-8; nothing past U+10FFFF.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace telmor
