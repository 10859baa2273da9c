#include "util/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "base/utf8.hpp"
#include "util/html.hpp"
#include "util/markdown_budget.hpp"

namespace telmor::util {

namespace {

struct ParserDeleter {
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
    void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};
struct CharDeleter {
    void operator()(char* s) const { std::free(s); }
};

void register_extensions_once() {
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

void attach(cmark_parser* parser, const char* name) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
        cmark_parser_attach_syntax_extension(parser, ext);
    }
}

// What the renderer writes for a node, roughly: its own text and link target, and its tags.
std::size_t rendered_size_of(cmark_node* node) {
    constexpr std::size_t tags = 32;
    std::size_t size = tags;
    if (const char* literal = cmark_node_get_literal(node))
        size += std::strlen(literal);
    const auto type = cmark_node_get_type(node);
    if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) {
        if (const char* url = cmark_node_get_url(node))
            size += std::strlen(url);
        if (const char* title = cmark_node_get_title(node))
            size += std::strlen(title);
    }
    return size;
}

// Rendering is linear in its output; the tree says how large that will be before it is written.
bool rendered_size_within_budget(cmark_node* doc) {
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(doc));
    std::size_t total = 0;
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        total += rendered_size_of(cmark_iter_get_node(iter.get()));
        if (total > max_rendered_bytes)
            return false;
    }
    return true;
}

// Escaped, in a <pre>, with bytes that are no UTF-8 replaced.
void append_as_text(std::string_view text, std::string& out) {
    out += "<pre>";
    html_escape_into(with_valid_utf8(text), out);
    out += "</pre>\n";
}

// The HTML of `markdown`; none when it would be far larger than the text.
std::optional<std::string> convert(std::string_view markdown) {
    // UNSAFE keeps raw HTML as written instead of replacing it with a comment.
    const int options = CMARK_OPT_UNSAFE;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    // Tables beyond the budget stay text: without the extension the conversion is linear.
    if (tables_within_budget(markdown))
        attach(parser.get(), "table");
    attach(parser.get(), "strikethrough");
    attach(parser.get(), "tasklist");
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));
    if (!rendered_size_within_budget(doc.get()))
        return std::nullopt;
    std::unique_ptr<char, CharDeleter> html(
        cmark_render_html(doc.get(), options, cmark_parser_get_syntax_extensions(parser.get())));
    return html ? std::string(html.get()) : std::string();
}

}  // namespace

std::string md_to_html(std::string_view markdown) {
    register_extensions_once();
    const std::size_t cut = markdown_cut(markdown, max_markdown_bytes);
    const std::string_view converted = markdown.substr(0, cut);
    std::string out;
    // Link references repeating a long target would parse and render to far more than was
    // written; such a text is shown as it is.
    auto html = references_within_budget(converted) ? convert(converted) : std::nullopt;
    if (html)
        out = std::move(*html);
    else
        append_as_text(converted, out);
    if (cut < markdown.size())
        append_as_text(markdown.substr(cut), out);
    return out;
}

}  // namespace telmor::util
