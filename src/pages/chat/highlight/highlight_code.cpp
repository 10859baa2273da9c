/*
 * Turns source text into HTML with comment, string and keyword spans, one line at a time. The
 * whole text is escaped once and then split at newlines. Each line is either wrapped whole as a
 * comment, or has its double-quoted runs marked and then each keyword of the chosen language
 * wrapped in list order. Every output line ends in a newline, the last one included.
 */
#include "pages/chat/highlight/highlight_code.hpp"

#include "base/html.hpp"
#include "base/white_space.hpp"

#include <array>
#include <span>

namespace telmor::pages {
namespace {

enum class Language { None, Python, Script, Rust };

// Applied in this order, each to the line as the earlier ones left it. A trailing blank is part
// of the keyword; the ampersand forms match the text after escaping.
constexpr std::array<std::string_view, 21> python_keywords = {
    "def ",    "class ",  "if ",   "else ", "elif ", "for ",   "while ",
    "return ", "import ", "from ", "as ",   "with ", "try ",   "except ",
    "raise ",  "True",    "False", "None",  "self",  "async ", "await ",
};
constexpr std::array<std::string_view, 19> script_keywords = {
    "function ", "const ", "let ",      "var ",    "if ",     "else ", "return ",
    "async ",    "await ", "class ",    "import ", "export ", "from ", "true",
    "false",     "null",   "undefined", "new ",    "this",
};
constexpr std::array<std::string_view, 36> rust_keywords = {
    "fn ",    "let ",     "mut ",      "pub ",      "use ",   "impl ",   "struct ", "enum ",
    "match ", "if ",      "else ",     "for ",      "while ", "loop ",   "return ", "async ",
    "await ", "where ",   "trait ",    "type ",     "const ", "static ", "mod ",    "self",
    "Self",   "true",     "false",     "Some",      "None",   "Ok",      "Err",     "Result",
    "Option", "&amp;str", "&amp;self", "&amp;mut ",
};

// The extension must match exactly, with no dot and in the same case; "PY" or ".py" gives None,
// which marks comments and strings only.
Language language_of(std::string_view extension) {
    if (extension == "py") {
        return Language::Python;
    }
    if (extension == "js" || extension == "ts" || extension == "jsx" || extension == "tsx") {
        return Language::Script;
    }
    if (extension == "rs") {
        return Language::Rust;
    }
    return Language::None;
}

// None maps to an empty span, so the keyword loop in append_line does nothing.
std::span<const std::string_view> keywords_of(Language language) {
    switch (language) {
        case Language::Python:
            return python_keywords;
        case Language::Script:
            return script_keywords;
        case Language::Rust:
            return rust_keywords;
        case Language::None:
            break;
    }
    return {};
}

std::string escape_code(std::string_view text) {
    std::string out;
    // Reserves an eighth extra for the longer entity forms that escaping produces.
    out.reserve(text.size() + text.size() / 8);
    html_escape_text_into(text, out);
    return out;
}

bool is_comment_line(std::string_view line, Language language) {
    // Leading white space is ignored, so an indented "// note" counts. "//" counts in every
    // language, "#" only in Python.
    const std::string_view rest = trim_white_space(line);
    return rest.starts_with("//") || (language == Language::Python && rest.starts_with('#'));
}

// Double-quoted runs within the line; an unterminated one is closed at the line's end.
std::string mark_strings(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 32);
    bool in_string = false;
    // Each double quote toggles the state: say "hi" x becomes say <span class='hl-str'>"hi"</span>
    // x, with the quotes kept inside the span.
    for (const char c : line) {
        if (c != '"') {
            out += c;
        } else if (in_string) {
            out += "\"</span>";
            in_string = false;
        } else {
            out += "<span class='hl-str'>\"";
            in_string = true;
        }
    }
    if (in_string) {
        out += "</span>";
    }
    return out;
}

// Every occurrence, no word boundary: a keyword inside a longer word or an earlier span is
// wrapped too. The markup of the spans matches none of the keywords.
std::string mark_keyword(const std::string& line, std::string_view keyword) {
    // When the keyword is absent, the line is returned unchanged without building a new string.
    std::size_t at = line.find(keyword);
    if (at == std::string::npos) {
        return line;
    }
    std::string out;
    out.reserve(line.size() + 32);
    std::size_t from = 0;
    while (at != std::string::npos) {
        out.append(line, from, at - from);
        out += "<span class='hl-kw'>";
        out += keyword;
        out += "</span>";
        // The search resumes after the match, so matches never overlap: "if if " with "if " gives
        // two spans.
        from = at + keyword.size();
        at = line.find(keyword, from);
    }
    out.append(line, from);
    return out;
}

void append_line(std::string_view line, Language language, std::string& out) {
    // A comment line gets no string or keyword marking, so quotes and keywords inside it stay
    // plain.
    if (is_comment_line(line, language)) {
        out += "<span class='hl-cmt'>";
        out += line;
        out += "</span>\n";
        return;
    }
    std::string marked = mark_strings(line);
    for (const std::string_view keyword : keywords_of(language)) {
        marked = mark_keyword(marked, keyword);
    }
    out += marked;
    out += '\n';
}

}  // namespace

std::string highlight_code(std::string_view source, std::string_view extension) {
    const Language language = language_of(extension);
    const std::string escaped = escape_code(source);
    std::string out;
    // Reserves twice the escaped size as room for the added spans.
    out.reserve(escaped.size() * 2);
    std::string_view rest = escaped;
    while (!rest.empty()) {
        // Example: "a\r\nb" splits into "a" and "b", giving "a\nb\n". An empty source gives an
        // empty string, and a trailing newline adds no extra empty line.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A carriage return is dropped only when a newline follows it; one at the very end of the
        // text stays.
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        append_line(line, language, out);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return out;
}

}  // namespace telmor::pages
