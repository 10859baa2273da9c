#include "util/markdown.hpp"

#include <cmark-gfm.h>

#include "base/html.hpp"
#include "base/utf8.hpp"
#include "util/cmark_document.hpp"
#include "util/markdown_budget.hpp"

namespace telmor::util {

void append_markdown_as_text(std::string_view text, std::string& out) {
    out += "<pre>";
    html_escape_into(with_valid_utf8(text), out);
    out += "</pre>\n";
}

std::string md_to_html(std::string_view markdown) {
    const std::size_t cut = markdown_cut(markdown, max_markdown_bytes);
    const std::string_view converted = markdown.substr(0, cut);
    BudgetScan scan;
    scan.feed(converted);
    std::string out;
    // Link references repeating a long target would parse and render to far more than was
    // written; such a text is shown as it is.
    if (scan.references_ok()) {
        // Tables beyond the budget stay text: without the extension the conversion is linear.
        const CmarkDocument doc(converted, scan.tables_ok());
        out = doc.render(doc.root());
    } else {
        append_markdown_as_text(converted, out);
    }
    if (cut < markdown.size())
        append_markdown_as_text(markdown.substr(cut), out);
    return out;
}

std::vector<std::string> md_to_html_blocks(std::string_view markdown) {
    const std::size_t cut = markdown_cut(markdown, max_markdown_bytes);
    const std::string_view converted = markdown.substr(0, cut);
    BudgetScan scan;
    scan.feed(converted);
    std::vector<std::string> blocks;
    if (scan.references_ok()) {
        const CmarkDocument doc(converted, scan.tables_ok());
        for (cmark_node* n = cmark_node_first_child(doc.root()); n != nullptr;
             n = cmark_node_next(n)) {
            blocks.push_back(doc.render(n));
        }
    } else {
        append_markdown_as_text(converted, blocks.emplace_back());
    }
    if (cut < markdown.size())
        append_markdown_as_text(markdown.substr(cut), blocks.emplace_back());
    return blocks;
}

}  // namespace telmor::util
