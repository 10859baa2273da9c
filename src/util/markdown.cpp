#include "util/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>
#include <mutex>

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

}  // namespace

std::string md_to_html(std::string_view markdown) {
    register_extensions_once();
    const std::size_t cut = markdown_cut(markdown, max_markdown_bytes);
    const std::string_view converted = markdown.substr(0, cut);
    // UNSAFE keeps raw HTML as written instead of replacing it with a comment.
    const int options = CMARK_OPT_UNSAFE;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    // Tables beyond the budget stay text: without the extension the conversion is linear.
    if (tables_within_budget(converted))
        attach(parser.get(), "table");
    attach(parser.get(), "strikethrough");
    attach(parser.get(), "tasklist");
    cmark_parser_feed(parser.get(), converted.data(), converted.size());
    std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));
    std::unique_ptr<char, CharDeleter> html(
        cmark_render_html(doc.get(), options, cmark_parser_get_syntax_extensions(parser.get())));
    std::string out = html ? std::string(html.get()) : std::string();
    if (cut < markdown.size()) {
        out += "<pre>";
        html_escape_into(markdown.substr(cut), out);
        out += "</pre>\n";
    }
    return out;
}

}  // namespace telmor::util
