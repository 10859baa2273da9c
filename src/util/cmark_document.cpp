#include "util/cmark_document.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <mutex>

namespace telmor::util {

namespace {

// UNSAFE keeps raw HTML as written instead of replacing it with a comment; bytes that are no
// UTF-8 (raw HTML passes them on otherwise) become U+FFFD.
constexpr int kOptions = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;

void register_extensions_once() {
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

void attach(cmark_parser* parser, const char* name) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, ext);
}

}  // namespace

CmarkDocument::CmarkDocument(std::string_view markdown, bool with_tables) {
    register_extensions_once();
    parser_ = cmark_parser_new(kOptions);
    if (with_tables)
        attach(parser_, "table");
    attach(parser_, "strikethrough");
    attach(parser_, "tasklist");
    cmark_parser_feed(parser_, markdown.data(), markdown.size());
    root_ = cmark_parser_finish(parser_);
}

CmarkDocument::~CmarkDocument() {
    if (root_ != nullptr)
        cmark_node_free(root_);
    cmark_parser_free(parser_);
}

std::string CmarkDocument::render(cmark_node* node) const {
    char* html = cmark_render_html(node, kOptions, cmark_parser_get_syntax_extensions(parser_));
    if (html == nullptr)
        return {};
    std::string out(html);
    std::free(html);
    return out;
}

}  // namespace telmor::util
