/*
 * Turns one line of source into HTML, with span classes for comments, strings, numbers and
 * keywords chosen by the file extension alone. highlight_line first handles empty lines and
 * unknown extensions. A line whose first non-blank text opens a comment becomes one comment span.
 * Any other line is walked by code point: runs of letters, digits and underscores collect into a
 * word that flush_word classes at each boundary, a double quote jumps to string_end, and "//" ends
 * the line as a comment. All text passes through html_escape_text_into, so the span tags are the
 * only raw markup.
 */
#include "components/context_panel/text/line_highlighter.hpp"

#include <algorithm>
#include <array>

#include "base/html.hpp"
#include "base/white_space.hpp"
#include "components/context_panel/text/unicode_text.hpp"

namespace telmor::components {
namespace {

constexpr std::string_view no_break_space = "\u00A0";

// Extensions that get any markup. Those without a keyword list (css, json, html, md, yml and
// others) still get comments, strings and numbers.
constexpr std::array<std::string_view, 17> highlighted_extensions = {
    "rs",  "js",  "ts",  "py",   "sh",   "md",   "tsx",  "jsx",  "yml",
    "css", "zsh", "sql", "toml", "yaml", "json", "html", "bash",
};

// In these, a "#" opening the line makes it a comment. A "#" after code is not checked for and
// stays plain text.
constexpr std::array<std::string_view, 7> hash_comment_extensions = {
    "py", "sh", "zsh", "yml", "bash", "yaml", "toml",
};

constexpr std::array<std::string_view, 42> rust_keywords = {
    "fn",     "if",     "Ok",     "as",     "in",     "let",      "mut",   "pub",   "use",
    "mod",    "for",    "Err",    "ref",    "dyn",    "enum",     "impl",  "type",  "else",
    "loop",   "self",   "Self",   "true",   "Some",   "None",     "move",  "trait", "const",
    "match",  "while",  "async",  "await",  "where",  "super",    "crate", "false", "break",
    "struct", "static", "return", "unsafe", "extern", "continue",
};

constexpr std::array<std::string_view, 29> python_keywords = {
    "if",    "as",    "in",    "or",    "is",    "def",    "for",    "try",    "not",    "and",
    "elif",  "else",  "from",  "with",  "True",  "None",   "pass",   "self",   "class",  "while",
    "yield", "async", "await", "False", "raise", "return", "import", "except", "lambda",
};

constexpr std::array<std::string_view, 31> script_keywords = {
    "if",     "let",    "var",    "for",     "new",     "try",      "else",      "from",
    "this",   "true",   "null",   "case",    "const",   "while",    "async",     "await",
    "class",  "false",  "break",  "catch",   "throw",   "yield",    "return",    "import",
    "export", "typeof", "switch", "extends", "default", "function", "undefined",
};

constexpr std::array<std::string_view, 2> toml_keywords = {"true", "false"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

void wrap(std::string_view cls, std::string_view text, std::string& out) {
    out += "<span class=\"";
    out += cls;
    out += "\">";
    html_escape_text_into(text, out);
    out += "</span>";
}

// Must start with a digit and hold only digits, '.', '_' or 'x'. So "0x1F" is not a number,
// because of the 'F'. "3.14" reaches here as "3" and "14", since '.' ends a word in
// highlight_line.
bool is_number_word(std::string_view word) {
    if (word.empty() || word.front() < '0' || word.front() > '9')
        return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '_' || c == 'x';
    });
}

void flush_word(std::string_view word, std::string_view extension, std::string& out) {
    if (word.empty())
        return;
    if (is_number_word(word))
        wrap("hl-num", word, out);
    else if (is_keyword(word, extension))
        wrap("hl-kw", word, out);
    else
        html_escape_text_into(word, out);
}

// Steps by whole code points, so it never stops inside a multi-byte character.
std::string_view trim_start(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        const auto cp = unicode::decode_at(line, at);
        if (!is_white_space(cp.value))
            break;
        at += cp.length;
    }
    return line.substr(at);
}

// The end of the string literal that opens at `open` (a double quote): just past its closing
// quote, or the end of the line. A backslash takes the byte after it along.
std::size_t string_end(std::string_view line, std::size_t open) {
    // A backslash as the last byte moves past the end; the loop then stops and the line's end is
    // returned.
    std::size_t at = open + 1;
    while (at < line.size()) {
        if (line[at] == '\\') {
            // The escaped character may be several bytes; only its first can be a quote.
            at += 2;
            continue;
        }
        if (line[at] == '"')
            return at + 1;
        ++at;
    }
    return line.size();
}

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    html_escape_text_into(text, out);
    return out;
}

bool is_keyword(std::string_view word, std::string_view extension) {
    if (extension == "rs")
        return contains(rust_keywords, word);
    if (extension == "py")
        return contains(python_keywords, word);
    if (extension == "js" || extension == "ts" || extension == "jsx" || extension == "tsx")
        return contains(script_keywords, word);
    if (extension == "toml")
        return contains(toml_keywords, word);
    return false;
}

std::string highlight_line(std::string_view line, std::string_view extension) {
    if (line.empty())
        return std::string(no_break_space);
    if (!contains(highlighted_extensions, extension))
        return html_escape(line);

    std::string out;
    out.reserve(line.size() * 2);
    const auto trimmed = trim_start(line);
    // The whole line, leading indent included, goes into one comment span.
    if (trimmed.starts_with("//") ||
        (trimmed.starts_with("#") && contains(hash_comment_extensions, extension))) {
        wrap("hl-comment", line, out);
        return out;
    }

    std::size_t word_start = 0;
    std::size_t word_length = 0;
    // Resetting word_length lets the next word character record a new word_start.
    const auto flush = [&] {
        flush_word(line.substr(word_start, word_length), extension, out);
        word_length = 0;
    };
    std::size_t at = 0;
    while (at < line.size()) {
        const auto cp = unicode::decode_at(line, at);
        // Non-ASCII letters count through is_alphanumeric, so "naïve" stays one word.
        if (cp.value == '_' || unicode::is_alphanumeric(cp.value)) {
            if (word_length == 0)
                word_start = at;
            word_length += cp.length;
            at += cp.length;
            continue;
        }
        flush();
        // Only double quotes open strings; a single-quoted 'a' is escaped as plain text.
        if (cp.value == '"') {
            const auto end = string_end(line, at);
            wrap("hl-str", line.substr(at, std::min(end, line.size()) - at), out);
            at = end;
            continue;
        }
        if (cp.value == '/' && at + 1 < line.size() && line[at + 1] == '/') {
            wrap("hl-comment", line.substr(at), out);
            return out;
        }
        html_escape_text_into(line.substr(at, cp.length), out);
        at += cp.length;
    }
    // Emits the word that runs to the end of the line.
    flush();
    return out;
}

}  // namespace telmor::components
