#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telmor::pages::tool_bodies {

// Appends `text` HTML-escaped: every value from a call goes through here, since the agent
// writes the paths, queries, commands and results.
void append_escaped(std::string& out, std::string_view text);
void append_number(std::string& out, std::uint64_t number);

// A path of more than 60 bytes by its last 57 bytes (never starting inside a character).
std::string_view short_path(std::string_view path);
// After the path's last "."; the whole path when it has none.
std::string_view extension_of(std::string_view path);
// The longest prefix of at most `max_bytes` that ends on a character boundary.
std::string_view cut_at(std::string_view text, std::size_t max_bytes);
// Lines at each line feed, a carriage return before it dropped; a final line feed starts no
// empty line, so "" has none and "\n" has one.
std::vector<std::string_view> split_lines(std::string_view text);
// `ending` unless the number is exactly 1.
std::string_view plural(std::uint64_t number, std::string_view ending);

}  // namespace telmor::pages::tool_bodies
