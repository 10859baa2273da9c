#pragma once

#include <string>
#include <string_view>

namespace telmor::util {

// GitHub-flavoured Markdown to HTML: tables, strikethrough and task lists, nothing else.
// Raw HTML passes through unfiltered; the agent's text is trusted the way the timeline shows it.
// Costs are bounded (see markdown_budget.hpp): tables too large to convert in about a frame stay
// text, and text beyond max_markdown_bytes, or a text whose HTML would pass
// max_rendered_bytes, is shown escaped in a <pre>. The result is always valid UTF-8.
std::string md_to_html(std::string_view markdown);

}  // namespace telmor::util
