#include "util/markdown.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace telmor::util {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(Markdown, PipeTableBecomesTable) {
    const auto html = md_to_html("| a | b |\n|---|---|\n| 1 | 2 |\n");
    EXPECT_THAT(html, HasSubstr("<table>"));
    EXPECT_THAT(html, HasSubstr("<th>a</th>"));
    EXPECT_THAT(html, HasSubstr("<td>2</td>"));
}

TEST(Markdown, TaskListItemHasDisabledCheckbox) {
    const auto html = md_to_html("- [ ] open\n- [x] shut\n");
    EXPECT_THAT(html, HasSubstr("<input type=\"checkbox\" disabled=\"\" /> open"));
    EXPECT_THAT(html, HasSubstr("<input type=\"checkbox\" checked=\"\" disabled=\"\" /> shut"));
}

TEST(Markdown, DoubleTildeIsStrikethrough) {
    EXPECT_EQ(md_to_html("~~gone~~"), "<p><del>gone</del></p>\n");
}

TEST(Markdown, RawHtmlPassesUnchanged) {
    const auto html =
        md_to_html("<script>alert(1)</script>\n\ntext <span onclick=\"x()\">hi</span>");
    EXPECT_THAT(html, HasSubstr("<script>alert(1)</script>"));
    EXPECT_THAT(html, HasSubstr("<span onclick=\"x()\">hi</span>"));
}

TEST(Markdown, NoOtherExtensions) {
    // Footnotes, autolinks and smart punctuation stay off.
    const auto html = md_to_html("a[^1] \"q\" www.example.com\n\n[^1]: note\n");
    EXPECT_THAT(html, Not(HasSubstr("footnote")));
    EXPECT_THAT(html, Not(HasSubstr("example.com\"")));
    EXPECT_THAT(html, HasSubstr("&quot;q&quot;"));
}

TEST(Markdown, PlainCommonMark) {
    EXPECT_EQ(md_to_html("# T\n\n*e* `c`"), "<h1>T</h1>\n<p><em>e</em> <code>c</code></p>\n");
    EXPECT_EQ(md_to_html(""), "");
}

}  // namespace
}  // namespace telmor::util
