#pragma once

#include <memory>
#include <string>
#include <string_view>

struct cmark_node;
struct cmark_parser;

namespace telmor::util {

// Whether raw HTML holds a construct that takes all the text after it in its block as its own
// when parsed: a comment, declaration, CDATA section or processing instruction, or the start tag
// of an element whose content is raw text (style, script, textarea, title, ...).
bool swallows_what_follows(std::string_view html);

// A Markdown text parsed by cmark-gfm with the extensions this program uses (tables only when
// asked: see markdown_budget.hpp). Owns the parser and the tree. Raw HTML (blocks and inline)
// that swallows_what_follows is kept as the text it is, escaped.
class CmarkDocument {
  public:
    CmarkDocument(std::string_view markdown, bool with_tables);
    ~CmarkDocument();
    CmarkDocument(const CmarkDocument&) = delete;
    CmarkDocument& operator=(const CmarkDocument&) = delete;

    cmark_node* root() const { return root_; }
    // The HTML of `node` and what it holds (the whole text for root()).
    std::string render(cmark_node* node) const;

  private:
    cmark_parser* parser_ = nullptr;
    cmark_node* root_ = nullptr;
};

}  // namespace telmor::util
