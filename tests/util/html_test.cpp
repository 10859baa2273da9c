#include "util/html.hpp"

#include <gtest/gtest.h>

namespace telmor::util {
namespace {

TEST(HtmlEscape, EscapesFourCharactersAndKeepsApostrophe) {
    std::string out;
    html_escape_into("<&\"'>", out);
    EXPECT_EQ(out, "&lt;&amp;&quot;'&gt;");
}

TEST(HtmlEscape, AppendsToExistingOutput) {
    std::string out = "<b>";
    html_escape_into("a & b", out);
    html_escape_into("", out);
    EXPECT_EQ(out, "<b>a &amp; b");
}

TEST(HtmlEscape, KeepsUtf8Intact) {
    std::string out;
    html_escape_into("größer → ✓ <x>", out);
    EXPECT_EQ(out, "größer → ✓ &lt;x&gt;");
}

}  // namespace
}  // namespace telmor::util
