#include "util/markdown.hpp"

#include "util/markdown_budget.hpp"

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

std::string table(std::size_t columns, std::size_t rows, const std::string& row) {
    std::string header, delimiter, body;
    for (std::size_t c = 0; c < columns; ++c) {
        header += "|h";
        delimiter += "|-";
    }
    for (std::size_t r = 0; r < rows; ++r)
        body += row + "\n";
    return header + "\n" + delimiter + "\n" + body;
}

// The shapes that made the table extension quadratic in time or output convert as text.
TEST(Markdown, TablesBeyondTheBudgetStayText) {
    struct Case {
        const char* name;
        std::string markdown;
        bool table;
    };
    const Case cases[] = {
        {"a row of 64 KB of pipes", "a|b\n-|-\n" + std::string(65536, '|'), false},
        {"2000 columns and 2000 one-cell rows", table(2000, 2000, "x"), false},
        {"a 200-column header", table(200, 200, "x"), false},
        {"an ordinary large table", table(10, 500, "|1|2|3|4|5|6|7|8|9|10|"), true},
        {"a table at the pipe bound", table(max_table_line_pipes, 10, "x"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tables_within_budget(c.markdown), c.table);
        const auto html = md_to_html(c.markdown);
        if (c.table) {
            EXPECT_THAT(html, HasSubstr("<table>"));
        } else {
            EXPECT_THAT(html, Not(HasSubstr("<table>")));
            EXPECT_LT(html.size(), 2 * c.markdown.size());
        }
    }
}

TEST(Markdown, TextBeyondTheSizeBoundIsShownEscaped) {
    std::string markdown;
    while (markdown.size() < max_markdown_bytes - 10)
        markdown += "*a* line\n";
    markdown += "# <b>&rest\n";
    const auto html = md_to_html(markdown);
    EXPECT_THAT(html, HasSubstr("<p><em>a</em> line"));
    EXPECT_TRUE(html.ends_with("<pre># &lt;b&gt;&amp;rest\n</pre>\n"))
        << html.substr(html.size() - 80);
    EXPECT_EQ(md_to_html(markdown.substr(0, max_markdown_bytes - 10)).find("<pre>"),
              std::string::npos);
}

// 110 KB of references to one 50 KB target once rendered to 500 MB.
TEST(Markdown, TextsRenderingFarBeyondTheirSizeAreShownEscaped) {
    std::string markdown = "[a]: /" + std::string(50000, 'x') + "\n\n";
    for (int i = 0; i < 20000; ++i)
        markdown += "[a]";
    const auto html = md_to_html(markdown);
    EXPECT_TRUE(html.starts_with("<pre>[a]: /xxx")) << html.substr(0, 40);
    EXPECT_LT(html.size(), 2 * markdown.size());
    EXPECT_FALSE(references_within_budget(markdown));
    // A definition in a quote, its target on the next line, counts the same.
    std::string quoted = "> [a]:\n> /" + std::string(50000, 'x') + "\n\n";
    for (int i = 0; i < 20000; ++i)
        quoted += "[a]";
    EXPECT_FALSE(references_within_budget(quoted));
    EXPECT_TRUE(md_to_html(quoted).starts_with("<pre>&gt; [a]:"));
    // A few uses of a long target still link.
    EXPECT_THAT(md_to_html("[a]: /" + std::string(50000, 'x') + "\n\n[a] [a]"),
                HasSubstr("<a href=\"/xxx"));
}

TEST(Markdown, EscapedTextIsValidUtf8) {
    std::string markdown(max_markdown_bytes, 'a');
    markdown += "\n<\xff\xC3\n";
    EXPECT_TRUE(md_to_html(markdown).ends_with("<pre>\n&lt;\xEF\xBF\xBD\xEF\xBF\xBD\n</pre>\n"));
}

TEST(Markdown, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(md_to_html("<b>\xff</b>\n\na\xc3"),
              "<p><b>\xEF\xBF\xBD</b></p>\n<p>a\xEF\xBF\xBD</p>\n");
}

TEST(MarkdownCut, EndsAtALineOrACharacter) {
    EXPECT_EQ(markdown_cut("ab\ncd\nef", 100), 8u);
    EXPECT_EQ(markdown_cut("ab\ncd\nef", 7), 6u);
    EXPECT_EQ(markdown_cut("ab\ncd\nef", 5), 3u);
    EXPECT_EQ(markdown_cut("ab\xC3\xA9"
                           "cd",
                           3),
              2u);  // never inside the é
    EXPECT_EQ(markdown_cut("ab\xC3\xA9"
                           "cd",
                           4),
              4u);
}

TEST(Markdown, PlainCommonMark) {
    EXPECT_EQ(md_to_html("# T\n\n*e* `c`"), "<h1>T</h1>\n<p><em>e</em> <code>c</code></p>\n");
    EXPECT_EQ(md_to_html(""), "");
}

}  // namespace
}  // namespace telmor::util
