#include "base/html.hpp"

#include <gtest/gtest.h>

namespace telmor {
namespace {

TEST(HtmlEscape, EscapesForAttributesAndForElementText) {
    struct Case {
        std::string text;
        const char* escaped;       // html_escape_into
        const char* text_escaped;  // html_escape_text_into: the double quote kept
    };
    const Case cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        // The apostrophe is kept in both.
        {"<&\"'>", "&lt;&amp;&quot;'&gt;", "&lt;&amp;\"'&gt;"},
        {"a & b", "a &amp; b", "a &amp; b"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"say \"hi\"", "say &quot;hi&quot;", "say \"hi\""},
        // UTF-8 passes byte for byte.
        {"größer → ✓ <x>", "größer → ✓ &lt;x&gt;", "größer → ✓ &lt;x&gt;"},
        {"\xff<\xc3", "\xff&lt;\xc3", "\xff&lt;\xc3"},
    };
    for (const auto& c : cases) {
        // Both append to what is already there.
        std::string out = "<b>";
        html_escape_into(c.text, out);
        EXPECT_EQ(out, std::string("<b>") + c.escaped) << c.text;
        std::string text_out = "<b>";
        html_escape_text_into(c.text, text_out);
        EXPECT_EQ(text_out, std::string("<b>") + c.text_escaped) << c.text;
    }
}

}  // namespace
}  // namespace telmor
