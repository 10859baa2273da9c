#include "util/markdown_budget.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace telmor::util {

namespace {

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::size_t pipes(std::string_view line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), '|'));
}

// "|---|:-:|", "-|-": dashes, colons, pipes and blanks, with at least one dash and one pipe.
bool delimiter_row(std::string_view line) {
    return line.find_first_not_of(" \t\r|:-") == std::string_view::npos &&
           line.find('-') != std::string_view::npos && line.find('|') != std::string_view::npos;
}

}  // namespace

bool tables_within_budget(std::string_view markdown) {
    std::size_t cells = 0;
    std::size_t columns = 0;
    bool in_table = false;
    std::string_view previous;
    while (!markdown.empty()) {
        const auto end = markdown.find('\n');
        const std::string_view line = markdown.substr(0, end);
        markdown.remove_prefix(end == std::string_view::npos ? markdown.size() : end + 1);

        if (blank(line)) {
            in_table = false;
        } else if (in_table) {
            if (pipes(line) > max_table_line_pipes)
                return false;
            cells += std::max(columns, pipes(line) + 1);
        } else if (delimiter_row(line) && !blank(previous)) {
            if (pipes(line) > max_table_line_pipes || pipes(previous) > max_table_line_pipes)
                return false;
            columns = pipes(previous) + 1;
            cells += 2 * std::max(columns, pipes(line) + 1);
            in_table = true;
        }
        if (cells > max_table_cells)
            return false;
        previous = line;
    }
    return true;
}

bool references_within_budget(std::string_view markdown) {
    // A definition may sit in a quote or a list, with its target on the next line and a title
    // over several: any line holding "]:" is taken to start one that runs to the next blank line.
    std::size_t longest = 0;
    std::size_t definition = 0;  // length of the definition being measured; 0 outside one
    std::string_view rest = markdown;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (blank(line)) {
            definition = 0;
        } else if (definition > 0 || line.find("]:") != std::string_view::npos) {
            definition += line.size() + 1;
            longest = std::max(longest, definition);
        }
    }
    if (longest == 0)
        return true;
    // Each use of a reference closes with a "]".
    const auto uses = static_cast<std::size_t>(std::count(markdown.begin(), markdown.end(), ']'));
    return uses <= max_rendered_bytes / longest;
}

std::size_t markdown_cut(std::string_view markdown, std::size_t limit) {
    if (markdown.size() <= limit)
        return markdown.size();
    const auto line_end = markdown.rfind('\n', limit - 1);
    if (line_end != std::string_view::npos)
        return line_end + 1;
    // One line longer than the limit: cut before a UTF-8 continuation byte, never inside a
    // character.
    return utf8_boundary_at_or_below(markdown, limit);
}

}  // namespace telmor::util
