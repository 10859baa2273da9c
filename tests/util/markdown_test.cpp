/*
 * Tests the Markdown-to-HTML conversion. It covers CommonMark with tables, task lists and
 * strikethrough, and raw HTML passed through unless it would swallow the text after it. It also
 * covers size, table and reference budgets, past which the text falls back to escaped `<pre>`
 * output. md_to_html renders the whole document, while md_to_html_blocks renders top-level blocks
 * whose concatenation must equal that render. The checks behind the fallbacks
 * (tables_within_budget, references_within_budget, swallows_what_follows) are tested next to the
 * output they govern, and markdown_cut is checked for where it may end a text.
 */
#include "util/markdown.hpp"

#include "util/cmark_document.hpp"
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
    // An unticked item gets a disabled checkbox; `[x]` adds `checked` before `disabled`.
    EXPECT_THAT(html, HasSubstr("<input type=\"checkbox\" disabled=\"\" /> open"));
    EXPECT_THAT(html, HasSubstr("<input type=\"checkbox\" checked=\"\" disabled=\"\" /> shut"));
}

TEST(Markdown, DoubleTildeIsStrikethrough) {
    EXPECT_EQ(md_to_html("~~gone~~"), "<p><del>gone</del></p>\n");
}

TEST(Markdown, RawHtmlPassesUnchanged) {
    const auto html =
        md_to_html("<div class=\"x\">\n*raw*\n</div>\n\ntext <span onclick=\"x()\">hi</span>");
    // The div opens an HTML block, so the `*raw*` inside it is not turned into emphasis;
    // attributes such as onclick are kept as written.
    EXPECT_THAT(html, HasSubstr("<div class=\"x\">\n*raw*\n</div>"));
    EXPECT_THAT(html, HasSubstr("<span onclick=\"x()\">hi</span>"));
}

// Raw HTML that the page's parser would let take the text after it (to the end of its block, or
// of the whole document when it is one block) is shown as text, block or inline, closed or not.
TEST(Markdown, HtmlThatSwallowsWhatFollowsIsShownAsText) {
    struct Case {
        const char* name;
        const char* html;
        const char* opener;  // what must not reach the page as markup
    };
    const Case cases[] = {
        {"style", "<style>p{display:none}", "<style"},
        {"closed style", "<style>p{display:none}</style>", "<style"},
        {"script", "<SCRIPT type=module>x()", "<SCRIPT"},
        {"textarea", "<textarea>", "<textarea"},
        {"title", "<title>", "<title"},
        {"xmp", "<xmp>", "<xmp"},
        {"iframe", "<iframe src=x>", "<iframe"},
        {"noembed", "<noembed>", "<noembed"},
        {"noframes", "<noframes>", "<noframes"},
        {"noscript", "<noscript>", "<noscript"},
        {"plaintext", "<plaintext>", "<plaintext"},
        {"comment", "<!-- hidden", "<!"},
        {"closed comment", "<!-- hidden -->", "<!"},
        {"cdata", "<![CDATA[ hidden", "<!"},
        {"processing instruction", "<?php echo 1;", "<?"},
        {"closed processing instruction", "<?php echo 1; ?>", "<?"},
        {"declaration", "<!DOCTYPE html>", "<!"},
        {"inside another element", "<div><style>x</style></div>", "<style"},
        {"inside svg", "<svg><style>x", "<style"},
    };
    for (const auto& c : cases) {
        for (const char* where : {"block", "inline"}) {
            // The block form puts the construct on its own line between paragraphs so it starts an
            // HTML block; the inline form puts it inside a paragraph as inline raw HTML.
            const std::string markdown =
                std::string(where) == "block"
                    ? std::string("Before.\n\n") + c.html + "\nhidden?\n\nAfter.\n"
                    : std::string("Before ") + c.html + " hidden? After.\n";
            const auto blocks = md_to_html_blocks(markdown);
            std::string joined;
            for (const auto& b : blocks)
                joined += b;
            // Splitting into blocks must not change the output, so the pieces joined must match
            // the whole-document render.
            EXPECT_EQ(joined, md_to_html(markdown)) << c.name << " " << where;
            // Shown as text, the `<` is escaped to `&lt;`, so the literal opener must appear
            // nowhere in the output.
            EXPECT_EQ(joined.find(c.opener), std::string::npos)
                << c.name << " " << where << ": " << joined;
            ASSERT_FALSE(blocks.empty());
            // The text after the construct must still reach the last block.
            EXPECT_THAT(blocks.back(), HasSubstr("After.")) << c.name << " " << where;
            if (std::string(where) == "block") {
                // In the block form the paragraph before the construct is left untouched.
                EXPECT_EQ(blocks.front(), "<p>Before.</p>\n") << c.name;
            }
        }
    }
}

// What cannot swallow anything passes as it was written.
TEST(Markdown, SwallowingIsRecognisedOnlyForThoseConstructs) {
    // Each pair is a fragment and whether it swallows. Near-miss names such as `<stylesheet>` and
    // `<titles>`, a closing tag and a lone `<` do not swallow. An unclosed `<style`, a newline
    // before `>`, mixed case, the self-closing form, `<!` and `<?` do.
    const std::pair<const char*, bool> cases[] = {
        {"<b>x</b>", false},
        {"<details><summary>s</summary></details>", false},
        {"<stylesheet>", false},
        {"<titles>", false},
        {"</style>", false},
        {"a < b", false},
        {"<", false},
        {"<style", true},
        {"<style\n>", true},
        {"<Style/>", true},
        {"x <!>", true},
        {"<?", true},
    };
    for (const auto& [html, swallows] : cases)
        EXPECT_EQ(swallows_what_follows(html), swallows) << html;
}

TEST(Markdown, DocumentsComeAsTopLevelBlocks) {
    const std::string markdown = "# T\n\npara [l]\n\n- a\n- b\n\n[l]: https://example.com\n";
    const auto blocks = md_to_html_blocks(markdown);
    // The link reference definition yields no block of its own, yet the reference in the paragraph
    // still resolves to it.
    EXPECT_EQ(blocks, (std::vector<std::string>{
                          "<h1>T</h1>\n",
                          "<p>para <a href=\"https://example.com\">l</a></p>\n",
                          "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n",
                      }));
    // An empty document gives no blocks at all.
    EXPECT_TRUE(md_to_html_blocks("").empty());
}

TEST(Markdown, NoOtherExtensions) {
    // Footnotes, autolinks and smart punctuation stay off.
    const auto html = md_to_html("a[^1] \"q\" www.example.com\n\n[^1]: note\n");
    EXPECT_THAT(html, Not(HasSubstr("footnote")));
    // With autolinks off, the bare domain never ends up inside an href attribute.
    EXPECT_THAT(html, Not(HasSubstr("example.com\"")));
    // Without smart punctuation, straight quotes are only escaped to `&quot;`.
    EXPECT_THAT(html, HasSubstr("&quot;q&quot;"));
}

// Builds a pipe table with `columns` header cells, a delimiter row of the same width and `rows`
// copies of `row`; table(2, 1, "x") gives "|h|h\n|-|-\nx\n".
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
        // The budget check and the renderer must agree on each shape.
        EXPECT_EQ(tables_within_budget(c.markdown), c.table);
        const auto html = md_to_html(c.markdown);
        if (c.table) {
            EXPECT_THAT(html, HasSubstr("<table>"));
        } else {
            EXPECT_THAT(html, Not(HasSubstr("<table>")));
            // The text fallback must keep the output under twice the input size.
            EXPECT_LT(html.size(), 2 * c.markdown.size());
        }
    }
}

TEST(Markdown, TextBeyondTheSizeBoundIsShownEscaped) {
    std::string markdown;
    // Fills with emphasised lines to just under max_markdown_bytes, so the heading line appended
    // next crosses the bound.
    while (markdown.size() < max_markdown_bytes - 10)
        markdown += "*a* line\n";
    markdown += "# <b>&rest\n";
    const auto html = md_to_html(markdown);
    EXPECT_THAT(html, HasSubstr("<p><em>a</em> line"));
    // The line past the bound is not parsed as a heading; it lands in a `<pre>` with `<`, `>` and
    // `&` escaped.
    EXPECT_TRUE(html.ends_with("<pre># &lt;b&gt;&amp;rest\n</pre>\n"))
        << html.substr(html.size() - 80);
    // The same text cut before the heading stays within the bound and yields no `<pre>`.
    EXPECT_EQ(md_to_html(markdown.substr(0, max_markdown_bytes - 10)).find("<pre>"),
              std::string::npos);
}

// 110 KB of references to one 50 KB target once rendered to 500 MB.
TEST(Markdown, TextsRenderingFarBeyondTheirSizeAreShownEscaped) {
    // One definition with a 50,000-character target followed by 20,000 references, each of which
    // would repeat the target in an href.
    std::string markdown = "[a]: /" + std::string(50000, 'x') + "\n\n";
    for (int i = 0; i < 20000; ++i)
        markdown += "[a]";
    const auto html = md_to_html(markdown);
    // The whole document, definition included, falls back to escaped text.
    EXPECT_TRUE(html.starts_with("<pre>[a]: /xxx")) << html.substr(0, 40);
    EXPECT_LT(html.size(), 2 * markdown.size());
    EXPECT_FALSE(references_within_budget(markdown));
    // A definition in a quote, its target on the next line, counts the same.
    std::string quoted = "> [a]:\n> /" + std::string(50000, 'x') + "\n\n";
    for (int i = 0; i < 20000; ++i)
        quoted += "[a]";
    EXPECT_FALSE(references_within_budget(quoted));
    // In the fallback the quote marker `>` is escaped to `&gt;`.
    EXPECT_TRUE(md_to_html(quoted).starts_with("<pre>&gt; [a]:"));
    // A few uses of a long target still link.
    EXPECT_THAT(md_to_html("[a]: /" + std::string(50000, 'x') + "\n\n[a] [a]"),
                HasSubstr("<a href=\"/xxx"));
}

TEST(Markdown, EscapedTextIsValidUtf8) {
    std::string markdown(max_markdown_bytes, 'a');
    // The `a` run fills the size bound, so this line lands in the escaped fallback; both the stray
    // `\xff` and the lone lead byte `\xC3` must become U+FFFD (EF BF BD).
    markdown += "\n<\xff\xC3\n";
    EXPECT_TRUE(md_to_html(markdown).ends_with("<pre>\n&lt;\xEF\xBF\xBD\xEF\xBF\xBD\n</pre>\n"));
}

TEST(Markdown, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    // Normal rendering replaces invalid bytes too, both inside raw HTML and at the very end of the
    // text.
    EXPECT_EQ(md_to_html("<b>\xff</b>\n\na\xc3"),
              "<p><b>\xEF\xBF\xBD</b></p>\n<p>a\xEF\xBF\xBD</p>\n");
}

TEST(MarkdownCut, EndsAtALineOrACharacter) {
    // A text that fits is kept whole. Otherwise the cut ends after the last newline within the
    // limit: limit 7 keeps "ab\ncd\n" (6 bytes), and limit 5 keeps "ab\n" (3 bytes).
    EXPECT_EQ(markdown_cut("ab\ncd\nef", 100), 8u);
    EXPECT_EQ(markdown_cut("ab\ncd\nef", 7), 6u);
    EXPECT_EQ(markdown_cut("ab\ncd\nef", 5), 3u);
    // With no newline to end at, the cut backs off to a UTF-8 character boundary, so limit 3 gives
    // 2 instead of splitting the two-byte é.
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
    // Empty input renders to an empty string.
    EXPECT_EQ(md_to_html(""), "");
}

}  // namespace
}  // namespace telmor::util
