#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "ui/element.hpp"

namespace telmor::components {

// The detail view of one product record the agent keeps: "document", "problem", "feature" or
// "issue" each in its own layout (kinds compare exactly); any other kind shows the record as
// indented JSON. Every value is read with a default, so any JSON renders. Markdown fields are
// converted and inserted as HTML (the page's policy runs no script from it); every other value
// is text. Pure: no state, no I/O. Callers: the record tab, the landing view's detail view.
ui::Element render_artifact(std::string_view kind, const Json& record);

// A converted Markdown document (util::md_to_html_blocks) in an element of class `cls`, one
// child per block, each with its own markup: the sanitizer takes each alone, as it takes an
// answer's, so no block can take in or hide the ones after it.
ui::Element markdown_document(std::string cls, const std::vector<std::string>& blocks);

}  // namespace telmor::components
