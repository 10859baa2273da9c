/*
 * Shared text helpers for the tool summaries: escaping, numbers, path shortening, byte cuts, line
 * splitting and plural endings.
 */
#include "pages/chat/tool_bodies/summary_text.hpp"

#include "base/html.hpp"
#include "base/utf8.hpp"
#include "chat/tools/presentation.hpp"

namespace telmor::pages::tool_bodies {
namespace {

bool is_continuation_byte(char c) {
    // Matches bytes of the form 10xxxxxx, which never begin a UTF-8 character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
    html_escape_into(text, out);
}

void append_number(std::string& out, std::uint64_t number) {
    out += std::to_string(number);
}

std::string_view short_path(std::string_view path) {
    constexpr std::size_t longest_whole = 60;
    constexpr std::size_t tail = 57;
    if (path.size() <= longest_whole) {
        return path;
    }
    // A 100-byte path starts at byte 43 and keeps its last 57 bytes; no ellipsis is added.
    std::size_t start = path.size() - tail;
    // Forward to the next character start: the tail is then a few bytes shorter, never invalid.
    while (start < path.size() && is_continuation_byte(path[start])) {
        ++start;
    }
    return path.substr(start);
}

std::string_view extension_of(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // Returns what follows the last dot, so "src/main.cpp" gives "cpp"; with no dot the whole path
    // is returned.
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

std::string_view cut_at(std::string_view text, std::size_t max_bytes) {
    return utf8_prefix(text, max_bytes);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            lines.push_back(line);
            break;
        }
        // Only lines ended by a newline lose a trailing carriage return. "a\r\nb\n" gives "a" and
        // "b", with no empty line after the final newline.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view plural(std::uint64_t number, std::string_view ending) {
    // Only exactly 1 drops the ending, so "0 results" still reads plural.
    return number == 1 ? std::string_view{} : ending;
}

}  // namespace telmor::pages::tool_bodies
