#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telmor::util {

// GitHub-flavoured Markdown to HTML: tables, strikethrough and task lists, nothing else.
// Raw HTML passes through; the page's sanitizer (set as an element's inner_html) keeps only
// what a message is made of.
// Costs are bounded (see markdown_budget.hpp): tables too large to convert in about a frame stay
// text; text beyond max_markdown_bytes, and a text whose link references would add more than
// max_rendered_bytes, are shown escaped in a <pre>. The result is always valid UTF-8.
std::string md_to_html(std::string_view markdown);

// md_to_html as a run of top-level blocks, each to be set as the markup of an element of its
// own, as a streamed answer's are: the sanitizer then parses each alone, so markup in one block
// can never take in or hide the blocks after it. Joined, they are md_to_html of the text.
std::vector<std::string> md_to_html_blocks(std::string_view markdown);

// `text` as md_to_html shows what it does not convert: escaped, in a <pre>, with bytes that are
// no UTF-8 replaced.
void append_markdown_as_text(std::string_view text, std::string& out);

}  // namespace telmor::util
