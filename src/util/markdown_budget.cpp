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

void BudgetScan::feed_line(std::string_view line) {
    const bool is_blank = blank(line);
    const std::size_t line_pipes = pipes(line);
    if (!tables_over_) {
        if (is_blank) {
            in_table_ = false;
        } else if (in_table_) {
            if (line_pipes > max_table_line_pipes)
                tables_over_ = true;
            cells_ += std::max(columns_, line_pipes + 1);
        } else if (delimiter_row(line) && !previous_blank_) {
            if (line_pipes > max_table_line_pipes || previous_pipes_ > max_table_line_pipes)
                tables_over_ = true;
            columns_ = previous_pipes_ + 1;
            cells_ += 2 * std::max(columns_, line_pipes + 1);
            in_table_ = true;
        }
        if (cells_ > max_table_cells)
            tables_over_ = true;
    }
    previous_blank_ = is_blank;
    previous_pipes_ = line_pipes;

    // A definition may sit in a quote or a list, with its target on the next line and a title
    // over several: any line holding "]:" is taken to start one that runs to the next blank line.
    if (is_blank) {
        definition_ = 0;
    } else if (definition_ > 0 || line.find("]:") != std::string_view::npos) {
        definition_ += line.size() + 1;
        longest_definition_ = std::max(longest_definition_, definition_);
    }
    // Each use of a reference closes with a "]".
    closing_brackets_ += static_cast<std::size_t>(std::count(line.begin(), line.end(), ']'));
}

void BudgetScan::feed(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        feed_line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

bool BudgetScan::references_ok() const {
    return longest_definition_ == 0 ||
           closing_brackets_ <= max_rendered_bytes / longest_definition_;
}

bool tables_within_budget(std::string_view markdown) {
    BudgetScan scan;
    scan.feed(markdown);
    return scan.tables_ok();
}

bool references_within_budget(std::string_view markdown) {
    BudgetScan scan;
    scan.feed(markdown);
    return scan.references_ok();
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
