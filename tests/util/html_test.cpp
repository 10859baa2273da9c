/*
 * Tests that html_escape_into appends entity escapes for <, &, " and > but leaves apostrophes and
 * multibyte UTF-8 untouched, and that is_valid_utf8 accepts the empty string and well-formed text
 * and rejects each malformed byte sequence listed.
 */
#include "util/html.hpp"
#include "util/utf8.hpp"

#include <gtest/gtest.h>

namespace telmor::util {
namespace {

TEST(HtmlEscape, EscapesFourCharactersAndKeepsApostrophe) {
    std::string out;
    html_escape_into("<&\"'>", out);
    EXPECT_EQ(out, "&lt;&amp;&quot;'&gt;");
}

// Escaping appends to what out already holds, and an empty input appends nothing.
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

TEST(Utf8, WellFormedOnly) {
    for (const char* good : {"", "plain", "größer → ✓", "\xF0\x9F\x98\x80"}) {
        EXPECT_TRUE(is_valid_utf8(good)) << good;
    }
    for (const char* bad :
         {"\xFF", "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xC3"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    }
}

}  // namespace
}  // namespace telmor::util
