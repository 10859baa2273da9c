#include "util/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/html.hpp"
#include "base/utf8.hpp"
#include "util/markdown_budget.hpp"

namespace telmor::util {

namespace {

struct ParserDeleter {
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node* n) const { cmark_node_free(n); }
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

// Escaped, in a <pre>, with bytes that are no UTF-8 replaced.
void append_as_text(std::string_view text, std::string& out) {
    out += "<pre>";
    html_escape_into(with_valid_utf8(text), out);
    out += "</pre>\n";
}

std::string convert(std::string_view markdown) {
    // UNSAFE keeps raw HTML as written instead of replacing it with a comment; bytes that are no
    // UTF-8 (raw HTML passes them on otherwise) become U+FFFD.
    const int options = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    // Tables beyond the budget stay text: without the extension the conversion is linear.
    if (tables_within_budget(markdown))
        attach(parser.get(), "table");
    attach(parser.get(), "strikethrough");
    attach(parser.get(), "tasklist");
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));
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
    if (references_within_budget(converted))
        out = convert(converted);
    else
        append_as_text(converted, out);
    if (cut < markdown.size())
        append_as_text(markdown.substr(cut), out);
    return out;
}

}  // namespace telmor::util
