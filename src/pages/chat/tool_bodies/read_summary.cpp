/*
 * Renders a read_file call in one of four forms chosen by read_summary: a symbol outline, one
 * symbol's code, a grep match count, or a plain read header with line ranges. Each form builds an
 * HTML header from input members and from counts under the result's data object, escaping the
 * strings it places there. A symbol read prefers data.content from the parsed result and otherwise
 * scans the raw result text, which is why the raw text travels with the parsed value. Fallbacks
 * such as "?" for a missing name or path keep the markup whole when members are absent.
 */
#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "pages/chat/highlight/highlight_code.hpp"
#include "pages/chat/tool_bodies/call_values.hpp"
#include "pages/chat/tool_bodies/summaries.hpp"
#include "pages/chat/tool_bodies/summary_text.hpp"

namespace telmor::pages::tool_bodies {
namespace {

// Display caps: 30 outline entries, 15 children per entry and 2000 bytes of symbol content.
constexpr std::size_t shown_symbols = 30;
constexpr std::size_t shown_children = 15;
constexpr std::size_t content_bytes = 2000;

// Maps a symbol kind to a short tag; an absent or unlisted kind, such as "trait", shows as "·".
std::string_view kind_tag(std::optional<std::string_view> kind) {
    if (!kind) {
        return "·";
    }
    if (*kind == "enum")
        return "E";
    if (*kind == "impl")
        return "impl";
    if (*kind == "const" || *kind == "constant")
        return "C";
    if (*kind == "class")
        return "cls";
    if (*kind == "method" || *kind == "function")
        return "fn";
    if (*kind == "struct")
        return "S";
    if (*kind == "module")
        return "mod";
    return "·";
}

std::string_view child_kind_tag(std::optional<std::string_view> kind) {
    // Children only set functions and methods apart; every other kind is "·".
    return kind && (*kind == "method" || *kind == "function") ? "fn" : "·";
}

void append_children(std::string& html, const Json& symbol) {
    const Json* children = find_member(symbol, "children");
    if (children == nullptr || !children->is_array() || children->empty()) {
        return;
    }
    html += "<div class='tool-sym-children'>";
    // Children beyond 15 are dropped without a "more" note, unlike the symbol list.
    for (std::size_t i = 0; i < children->size() && i < shown_children; ++i) {
        const Json& child = (*children)[i];
        html += "<span class='tool-sym-child'><span class='tool-sym-kind'>";
        html += child_kind_tag(text_member(child, "kind"));
        html += "</span> ";
        append_escaped(html, text_member(child, "name").value_or("?"));
        html += "</span>";
    }
    html += "</div>";
}

void append_symbol(std::string& html, const Json& symbol) {
    html += "<div class='tool-sym-item'><span class='tool-sym-kind'>";
    html += kind_tag(text_member(symbol, "kind"));
    html += "</span> <span class='tool-sym-name'>";
    append_escaped(html, text_member(symbol, "name").value_or("?"));
    html += "</span> <span class='tool-sym-lines'>L";
    // A missing line number prints as 0, so a symbol with neither line reads "L0-0".
    append_number(html, count_member(symbol, "start_line").value_or(0));
    html += '-';
    append_number(html, count_member(symbol, "end_line").value_or(0));
    html += "</span>";
    append_children(html, symbol);
    html += "</div>";
}

RichToolBody symbol_list(std::string_view path, const Json& symbols) {
    RichToolBody body;
    std::string& html = body.html;
    html += "<div class='tool-rich-header'>Symbols in <code>";
    append_escaped(html, short_path(path));
    html += "</code></div><div class='tool-symbols-list'>";
    // Entries that are not objects still render, with name "?" and kind "·", because every lookup
    // on them finds nothing.
    for (std::size_t i = 0; i < symbols.size() && i < shown_symbols; ++i) {
        append_symbol(html, symbols[i]);
    }
    if (symbols.size() > shown_symbols) {
        html += "<div class='tool-sym-more'>+";
        // Example: 42 symbols show 30 entries and then "+12 more".
        append_number(html, symbols.size() - shown_symbols);
        html += " more</div>";
    }
    html += "</div>";
    return body;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    // Each match copies the text before it plus the replacement and resumes after the match, so
    // replaced text is never rescanned. Replacing the two-character backslash-n in "a\nb" yields a
    // real newline.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start);
    text = std::move(out);
}

// A result that is not JSON (a truncated answer, say) may still hold the file's text: take the
// bytes after the first `"content":"` and undo the commonest escapes.
std::optional<std::string> content_from_raw(std::string_view raw) {
    constexpr std::string_view opening = R"("content":")";
    const std::size_t at = raw.find(opening);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // The tail is cut to 2000 bytes before unescaping, and unescaping only shortens it.
    std::string content(cut_at(raw.substr(at + opening.size()), content_bytes));
    replace_all(content, "\\n", "\n");
    replace_all(content, "\\\"", "\"");
    replace_all(content, "\\\\", "\\");
    // Raw bytes, unlike parsed JSON strings, may be malformed UTF-8.
    return with_valid_utf8(content);
}

RichToolBody one_symbol(std::string_view path, std::string_view symbol, const Json& result,
                        std::string_view raw_result) {
    RichToolBody body;
    std::string& html = body.html;
    html += "<div class='tool-rich-header'>Read <code>";
    append_escaped(html, symbol);
    html += "</code> from <code>";
    append_escaped(html, short_path(path));
    html += "</code> ";
    // The end line falls back to the start, so a result with only start_line 12 shows "L12-12".
    if (const auto start = as_count(find_path(result, {"data", "symbol", "start_line"}))) {
        const auto end = as_count(find_path(result, {"data", "symbol", "end_line"}));
        html += 'L';
        append_number(html, *start);
        html += '-';
        append_number(html, end.value_or(*start));
    }
    html += "</div>";

    std::optional<std::string> content;
    if (const auto parsed = as_text(find_path(result, {"data", "content"}))) {
        content.emplace(*parsed);
    } else {
        content = content_from_raw(raw_result);
    }
    // With neither parsed content nor a raw "content" member, the header is kept and the card
    // shows the raw input instead.
    if (!content) {
        body.show_input = true;
        return body;
    }
    html += "<pre class='tool-code-preview'>";
    // The cut is applied again because parsed data.content has not been bounded yet; the path's
    // extension picks the highlighting.
    html += highlight_code(cut_at(*content, content_bytes), extension_of(path));
    html += "</pre>";
    return body;
}

RichToolBody grep_read(std::string_view path, std::string_view pattern, const Json& result) {
    RichToolBody body;
    std::string& html = body.html;
    const std::uint64_t matches = as_count(find_path(result, {"data", "match_count"})).value_or(0);
    html += "<div class='tool-rich-header'>Grep <code>";
    append_escaped(html, pattern);
    html += "</code> in <code>";
    append_escaped(html, short_path(path));
    html += "</code> — ";
    append_number(html, matches);
    html += " match";
    // plural gives an empty ending only for 1, so "1 match" but "0 matches" and "3 matches".
    html += plural(matches, "es");
    html += "</div>";
    body.show_input = true;
    return body;
}

RichToolBody plain_read(std::string_view path, const Json& input, const Json& result) {
    RichToolBody body;
    std::string& html = body.html;
    html += "<div class='tool-rich-header'>Read <code>";
    append_escaped(html, short_path(path));
    html += "</code>";
    const auto start = count_member(input, "start");
    const auto end = count_member(input, "end");
    // A range needs both start and end, otherwise a tail count is shown. Example: start 10, end 20
    // and total_lines 300 give "Read x L10-20 (300 lines)".
    if (start && end) {
        html += " L";
        append_number(html, *start);
        html += '-';
        append_number(html, *end);
    } else if (const auto tail = count_member(input, "tail")) {
        html += " (last ";
        append_number(html, *tail);
        html += " lines)";
    }
    if (const auto total = as_count(find_path(result, {"data", "total_lines"}))) {
        html += " (";
        append_number(html, *total);
        html += " lines)";
    }
    html += "</div>";
    return body;
}

}  // namespace

RichToolBody read_summary(const Json& input, const Json& result, std::string_view raw_result) {
    const std::string_view path = text_member(input, "path").value_or("?");
    const Json* wants_symbols = find_member(input, "symbols");
    const Json* symbols = find_path(result, {"data", "symbols"});
    // The symbols flag must be JSON true, not the string "true", and the result must carry a
    // data.symbols array. If either check fails, the call falls through to the symbol, grep and
    // plain forms, in that order.
    if (wants_symbols != nullptr && wants_symbols->is_boolean() && wants_symbols->get<bool>() &&
        symbols != nullptr && symbols->is_array()) {
        return symbol_list(path, *symbols);
    }
    if (const auto symbol = text_member(input, "symbol")) {
        return one_symbol(path, *symbol, result, raw_result);
    }
    if (const auto pattern = text_member(input, "grep")) {
        return grep_read(path, *pattern, result);
    }
    return plain_read(path, input, result);
}

}  // namespace telmor::pages::tool_bodies
