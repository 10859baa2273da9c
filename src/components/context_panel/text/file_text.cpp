/*
 * Cuts file text into lines, takes a language key from a path, and sorts each line of a unified
 * diff into a row class and HTML. Code text goes to the line highlighter, so added, removed and
 * context lines keep their syntax colours behind an escaped marker column.
 */
#include "components/context_panel/text/file_text.hpp"

#include "components/context_panel/text/line_highlighter.hpp"

namespace telmor::components {

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        auto line = text.substr(start, end - start);
        // Only a line that ends in a line feed loses its carriage return; a "\r" at the very end
        // of the text with no feed after it stays.
        if (!last && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        // Steps past the line feed. When the text ends with one, start reaches the size and the
        // loop stops without an empty line, so "a\nb\n" gives ["a", "b"].
        start = end + 1;
    }
    return lines;
}

std::string file_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    return std::string(dot == std::string_view::npos ? path : path.substr(dot + 1));
}

namespace {

// The line's marker column (escaped) before its highlighted code.
std::string marked(std::string_view marker, std::string_view code, std::string_view extension) {
    std::string html = html_escape(marker);
    html += highlight_line(code, extension);
    return html;
}

}  // namespace

DiffRow diff_row(std::string_view line, std::string_view extension) {
    if (line.empty())
        return {"ctx-diff-line", "\u00A0"};
    // The "+++" exclusion keeps file header lines from being shown as added; they fall through to
    // the header case below.
    if (line.starts_with('+') && !line.starts_with("+++"))
        return {"ctx-diff-line added", marked("+", line.substr(1), extension)};
    if (line.starts_with('-') && !line.starts_with("---"))
        return {"ctx-diff-line removed", marked("-", line.substr(1), extension)};
    if (line.starts_with("@@"))
        return {"ctx-diff-line hunk", html_escape(line)};
    if (line.starts_with("+++") || line.starts_with("---") || line.starts_with("diff "))
        return {"ctx-diff-line", html_escape(line)};
    if (line.starts_with(' '))
        return {"ctx-diff-line", marked(" ", line.substr(1), extension)};
    // A line without a diff marker is highlighted whole, with no marker column.
    return {"ctx-diff-line", highlight_line(line, extension)};
}

}  // namespace telmor::components
