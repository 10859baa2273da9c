/*
 * Builds the fixed HTML lines that a shell pane shows instead of a screen: a red line around the
 * escaped error text, and a grey placeholder while the shell starts.
 */
#include "terminal/shell_lines.hpp"

#include "base/html.hpp"

namespace telmor::terminal {

std::string error_line(std::string_view error) {
    std::string out = "<span style=\"color:#ff5555\">[error] ";
    html_escape_into(error, out);
    out += "</span>";
    return out;
}

std::string starting_line() {
    return "<span style=\"color:#737373\">Starting shell...</span>";
}

}  // namespace telmor::terminal
