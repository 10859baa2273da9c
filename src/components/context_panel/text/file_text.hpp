#pragma once

#include <string>
#include <string_view>
#include <vector>

// How the file views cut an agent's file or diff text and name its language.
namespace telmor::components {

// Lines cut at each line feed, a carriage return before it dropped; a final line feed starts no
// extra empty line and the empty text has no lines.
std::vector<std::string> split_lines(std::string_view text);

// What follows the last "." of `path`, or the whole path when it has none (a dot in a folder
// name gives a text with a "/", which names no language).
std::string file_extension(std::string_view path);

// One row of a diff: its class and the HTML of its text.
struct DiffRow {
    std::string cls;
    std::string html;
    friend bool operator==(const DiffRow&, const DiffRow&) = default;
};

DiffRow diff_row(std::string_view line, std::string_view extension);

}  // namespace telmor::components
