#include "util/cmark_document.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/html.hpp"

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

// Elements whose content the HTML parser takes as text up to their end tag, or to the end of the
// input when there is none.
constexpr std::array<std::string_view, 10> kRawTextElements = {
    "script", "style",   "textarea", "title",    "xmp",
    "iframe", "noembed", "noframes", "noscript", "plaintext",
};

bool raw_text_element_at(std::string_view html, std::size_t name_at) {
    std::size_t end = name_at;
    while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end])) != 0)
        ++end;
    if (end == name_at || (end < html.size() && html[end] != '>' && html[end] != '/' &&
                           std::isspace(static_cast<unsigned char>(html[end])) == 0))
        return false;
    std::string name(html.substr(name_at, end - name_at));
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto element : kRawTextElements) {
        if (name == element)
            return true;
    }
    return false;
}

}  // namespace

bool swallows_what_follows(std::string_view html) {
    for (auto at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (at + 1 >= html.size())
            break;
        // Comments, declarations, CDATA sections, processing instructions.
        if (html[at + 1] == '!' || html[at + 1] == '?')
            return true;
        if (raw_text_element_at(html, at + 1))
            return true;
    }
    return false;
}

namespace {

// Raw HTML that would take the text after it as its own (an unclosed <style> or comment hides
// the rest of its block) is shown as the text it is.
void show_swallowing_html_as_text(cmark_node* root) {
    std::vector<cmark_node*> found;
    cmark_iter* iter = cmark_iter_new(root);
    for (auto event = cmark_iter_next(iter); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter)) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        const auto type = cmark_node_get_type(node);
        if (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_HTML_INLINE)
            continue;
        const char* literal = cmark_node_get_literal(node);
        if (literal != nullptr && swallows_what_follows(literal))
            found.push_back(node);
    }
    cmark_iter_free(iter);
    for (cmark_node* node : found) {
        std::string_view literal = cmark_node_get_literal(node);
        std::string text;
        if (cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK) {
            while (!literal.empty() && (literal.back() == '\n' || literal.back() == '\r'))
                literal.remove_suffix(1);
            text = "<pre>";
            html_escape_into(literal, text);
            text += "</pre>\n";
        } else {
            html_escape_into(literal, text);
        }
        cmark_node_set_literal(node, text.c_str());
    }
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
    show_swallowing_html_as_text(root_);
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
