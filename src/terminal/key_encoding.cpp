/*
 * Maps a web key press to the bytes a terminal would send. Ctrl plus a letter becomes its control
 * code, a printable key is sent as its text (after ESC with Alt), and the table's named keys use
 * its fixed sequences. Every other combination yields nothing.
 */
#include "terminal/key_encoding.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace telmor::terminal {

namespace {

bool is_ascii_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_ascii_letter(char c) {
    return is_ascii_upper(c) || (c >= 'a' && c <= 'z');
}
bool is_ascii_alnum(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9');
}

// Named key values are ASCII words starting with a capital ("Enter", "F1", "ArrowUp"); a
// printable key's value is its character text, which is never such a word.
bool is_key_name(std::string_view key) {
    // A single capital such as "A" is a printable key's text, so a name needs at least two
    // characters.
    return key.size() >= 2 && is_ascii_upper(key.front()) &&
           std::all_of(key.begin(), key.end(), is_ascii_alnum);
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> named_keys{{
    {"Enter", "\r"},
    {"Tab", "\t"},
    {"Backspace", "\x7f"},
    {"Escape", "\x1b"},
    {"ArrowUp", "\x1b[A"},
    {"ArrowDown", "\x1b[B"},
    {"ArrowRight", "\x1b[C"},
    {"ArrowLeft", "\x1b[D"},
    {"Home", "\x1b[H"},
    {"End", "\x1b[F"},
    {"PageUp", "\x1b[5~"},
    {"PageDown", "\x1b[6~"},
    {"Delete", "\x1b[3~"},
}};

}  // namespace

std::optional<std::string> key_to_pty_bytes(const KeyPress& press) {
    const std::string& key = press.key;
    const bool name = is_key_name(key);
    if (press.ctrl) {
        if (name || key.empty() || !is_ascii_letter(key.front()))
            return std::nullopt;
        // Setting bit 0x20 lowercases an ASCII letter, and subtracting 0x60 then maps a–z to 1–26.
        // E.g. Ctrl+C: 'c' is 0x63, giving 0x03. Alt is not looked at on this path.
        char lower = static_cast<char>(key.front() | 0x20);
        return std::string(1, static_cast<char>(lower - 0x60));
    }
    if (!name) {
        if (key.empty())
            return std::nullopt;
        return press.alt ? "\x1b" + key : key;
    }
    if (press.alt)
        return std::nullopt;
    for (const auto& [value, bytes] : named_keys) {
        if (value == key)
            return std::string(bytes);
    }
    return std::nullopt;
}

}  // namespace telmor::terminal
