// Paths, queries, patterns, commands and results all come from the agent: none of them may
// become markup in a tool card.
#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "pages/chat/tool_bodies/rich_tool_body.hpp"
#include "support/count_of.hpp"

namespace telmor::pages {
namespace {

// Holds a tag with an event handler, an ampersand and both quote kinds. The checks look for the
// escaped prefix only, so a count does not depend on how each context encodes the trailing quotes.
const std::string hostile = R"(<img src=x onerror=alert(1)>&"')";
// The escaped form common to every context (code previews keep the quote for their strings).
const std::string escaped = "&lt;img src=x onerror=alert(1)&gt;&amp;";

using telmor::testing::count_of;

// Each case puts the hostile value into every field that tool's card draws from, in the input, the
// result or both. occurrences is the exact number of escaped copies expected in the rendered body.
TEST(ToolBodyEscapingTest, EveryValueFromTheCallIsEscaped) {
    // Converts once so the case table stays short; binding a const reference extends the converted
    // temporary's life to the end of the test.
    const Json& h = hostile;
    struct Case {
        std::string_view name;
        std::string tool;
        Json input;
        Json result;
        std::size_t occurrences;
    };
    const Case cases[] = {
        {"search: where, query, hit path and content", "search", Json{{"where", h}, {"query", h}},
         Json{{"data", {{"results", Json::array({{{"path", h}, {"content", h}}})}}}}, 4},
        {"edit: path, intent, old and new", "edit_file",
         Json{{"path", h}, {"intent", h}, {"old", h}, {"new", h}}, Json(), 4},
        {"symbols: path, names, child names", "read_file", Json{{"path", h}, {"symbols", true}},
         Json{{"data",
               {{"symbols",
                 Json::array({{{"kind", h},
                               {"name", h},
                               {"children", Json::array({{{"kind", h}, {"name", h}}})}}})}}}},
         3},
        {"symbol read: symbol, path, content", "read_file", Json{{"path", h}, {"symbol", h}},
         Json{{"data", {{"content", h}}}}, 3},
        {"grep: pattern and path", "read_file", Json{{"path", h}, {"grep", h}}, Json(), 2},
        {"plain read: path", "read_file", Json{{"path", h}}, Json(), 1},
        {"write: path, intent, content", "write_file",
         Json{{"path", h}, {"intent", h}, {"content", h}}, Json(), 3},
        {"list: path", "list_directory", Json{{"path", h}}, Json(), 1},
        {"action: action and message", "execute_action", Json{{"action", h}}, Json{{"message", h}},
         2},
        {"action: data message", "execute_action", Json{{"action", "a"}},
         Json{{"data", {{"message", h}}}}, 1},
    };
    // SCOPED_TRACE names the failing case, since all cases share the two expectations below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The input and result go in as JSON text, as a call would deliver them. Json() stands for
        // a call with no result.
        const auto body = rich_tool_body(c.tool, c.input.dump(), c.result.dump());
        // The hostile value starts with "<img", so any raw copy means a value reached the markup
        // unescaped.
        EXPECT_EQ(count_of(body.html, "<img"), 0u) << body.html;
        // The count is exact, so a field that is dropped and a field drawn twice both fail.
        EXPECT_EQ(count_of(body.html, escaped), c.occurrences) << body.html;
    }
}

// The result text is not valid JSON: the string is never closed and neither is the object. The
// symbol content must still be pulled out of it, and pulling it out must not skip the escaping.
TEST(ToolBodyEscapingTest, ContentDugOutOfRawTextIsEscaped) {
    const auto body = rich_tool_body("read_file", Json{{"path", "a.js"}, {"symbol", "s"}}.dump(),
                                     R"({"content":"</pre><script>alert(1)</script>)");
    EXPECT_EQ(count_of(body.html, "<script"), 0u) << body.html;
    // Exactly one raw </pre> may remain. The injected one must not close the code block.
    EXPECT_EQ(count_of(body.html, "</pre>"), 1u) << body.html;
    EXPECT_NE(body.html.find("&lt;/pre&gt;&lt;script&gt;"), std::string::npos) << body.html;
}

}  // namespace
}  // namespace telmor::pages
