#pragma once

#include <memory>
#include <string>
#include <string_view>

struct cmark_node;
struct cmark_parser;

namespace telmor::util {

// A Markdown text parsed by cmark-gfm with the extensions this program uses (tables only when
// asked: see markdown_budget.hpp). Owns the parser and the tree.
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
