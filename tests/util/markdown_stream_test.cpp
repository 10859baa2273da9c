#include "util/markdown_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/markdown.hpp"
#include "util/markdown_budget.hpp"

namespace telmor::util {
namespace {

struct Case {
    const char* name;
    std::string text;
};

// Texts whose blocks end, or seem to end, in every way the parser knows.
const std::vector<Case>& shapes() {
    static const std::vector<Case> cases = {
        {"paragraphs", "one line\nand more\n\nsecond *para*\n\nthird"},
        {"fenced code with blank lines",
         "intro\n\n```js\nconst a = 1;\n\n\nconst b = 2;\n```\n\nafter\n"},
        {"fence never closed", "text\n\n~~~\ncode\n\nmore code\n"},
        {"fence closed by a longer fence", "````\n```\nstill code\n````\nout\n"},
        {"indented code after blank", "para\n\n    code\n\n    more\n\nend"},
        {"tight list then loose", "- a\n- b\n\n- c\n\nafter\n"},
        {"list items with paragraphs", "1. one\n\n   continued\n2. two\n\n10) other\n"},
        {"nested list and quote", "- a\n  - b\n    > q\n    lazy\n\n> quote\nlazy line\n\nx"},
        {"table", "head\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 |\n\nafter table\n"},
        {"table under paragraph lines", "line one\n| a | b |\n| - | - |\n| c | d |\n"},
        {"html block", "<div>\n*raw*\n\n</div>\n\n<!-- c\n\n-->\ntext <b>x</b>\n"},
        {"script html block", "<script>\nlet a = 1;\n\nlet b;\n</script>\nafter\n"},
        {"atx headings", "# one\ntext\n## two ##\n### \n#no\n"},
        {"setext headings", "Title\n=====\n\nSub\nlines\n---\n\n---\n***\n"},
        {"crlf endings", "a\r\nb\r\n\r\n- x\r\n- y\r\n\r\n```\r\nc\r\n```\r\nz"},
        {"lone cr endings", "a\rb\r\r# h\rtext"},
        {"task list and strikethrough", "- [ ] open\n- [x] done\n\n~~gone~~ text\n"},
        {"thematic break after paragraph", "para\n***\n- - -\n___\n"},
        {"link reference defined later", "see [the docs]\n\nmore\n\n[the docs]: https://x.y\n"},
        {"reference like text in code", "```py\nx = a[1]: 2\n```\n\ntext [a]\n\n[a]: /u\n"},
        {"multibyte text", "é ü 日本語\n\n- ✓ done\n\n`ç`"},
        {"bom after a block",
         "a\n\n\xEF\xBB\xBF"
         "b\n"},
        {"trailing blanks", "p\n\n\n   \n"},
    };
    return cases;
}

// Each text fed as it would stream: every prefix, in order, through one converter. Every
// version must equal the whole conversion of that prefix.
TEST(MarkdownStream, EveryPrefixEqualsTheWholeConversion) {
    for (const auto& c : shapes()) {
        MarkdownStream stream;
        for (std::size_t end = 0; end <= c.text.size(); ++end) {
            const std::string_view prefix = std::string_view(c.text).substr(0, end);
            ASSERT_EQ(stream.update(prefix).joined(), md_to_html(prefix))
                << c.name << ", first " << end << " bytes";
        }
    }
}

// Two chunks cut at every position: the second version equals the whole conversion.
TEST(MarkdownStream, TwoChunksCutAnywhereEqualTheWholeConversion) {
    for (const auto& c : shapes()) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            MarkdownStream stream;
            stream.update(std::string_view(c.text).substr(0, cut));
            ASSERT_EQ(stream.update(c.text).joined(), md_to_html(c.text))
                << c.name << ", cut at " << cut;
        }
    }
}

TEST(MarkdownStream, ATextThatIsNoExtensionStartsAgain) {
    MarkdownStream stream;
    stream.update("first\n\nsecond\n\nthird");
    EXPECT_EQ(stream.update("other\n\ntext").joined(), md_to_html("other\n\ntext"));
    EXPECT_EQ(stream.update("").joined(), "");
}

// The work per version: what a streamed chunk costs the converter does not grow with the text
// before it. Paragraphs and code blocks of a few lines, fed a few bytes at a time.
TEST(MarkdownStream, BytesConvertedPerChunkStayFlatAsTheAnswerGrows) {
    std::string unit;
    for (int i = 0; i < 4; ++i)
        unit += "Some words of the answer, with `code` and *stress*.\n\n";
    unit += "```cpp\nint x = 1;\nreturn x;\n```\n\n- item one\n- item two\n\n";
    std::string text;
    MarkdownStream stream;
    std::size_t most_early = 0;
    std::size_t most_late = 0;
    for (int round = 0; round < 200; ++round) {
        for (std::size_t at = 0; at < unit.size(); at += 3) {
            text += unit.substr(at, 3);
            stream.update(text);
            auto& most = round < 10 ? most_early : most_late;
            most = std::max(most, stream.converted_bytes());
        }
    }
    ASSERT_GT(text.size(), 40000u);
    // The longest block is the unit's list or code: nothing converted is longer than a unit.
    EXPECT_LE(most_early, unit.size());
    EXPECT_LE(most_late, unit.size());
    EXPECT_EQ(stream.update(text).joined(), md_to_html(text));
    EXPECT_GT(stream.update(text).closed_count, 1000u);
}

// One block that never closes while it streams (a paragraph of words, a code block of lines, a
// text converted whole because it defines a link reference):
// the bytes converted over all versions grow with the text, not with its square, while each
// version shows the whole text, converted up to where `pending` starts. Once the text stops
// growing it is converted whole.
TEST(MarkdownStream, ABlockThatKeepsGrowingCostsInProportionToItsLength) {
    struct LongBlock {
        const char* name;
        std::string head;
        std::string unit;
    };
    const std::vector<LongBlock> cases = {
        {"paragraph", "", "zq "},
        {"code block", "```\n", "x;\n"},
        {"paragraph after closed blocks", "# Title\n\nfirst\n\n", "é "},
        // Converted whole each time it is converted: a definition changes links anywhere.
        {"text that defines a reference it uses", "[a]: /x\n\n", "[a] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes converted over a stream of `chunks` chunks of the unit.
        auto stream_of = [&](std::size_t chunks) {
            MarkdownStream stream;
            std::string text = c.head;
            std::size_t converted = 0;
            std::size_t waited = 0;
            // Versions whose last block is a string of its own, not the one before's.
            std::size_t open_made = 0;
            const std::string* last_open = nullptr;
            for (std::size_t i = 0; i < chunks; ++i) {
                text += c.unit;
                const auto& blocks = stream.update(text, true);
                converted += stream.converted_bytes();
                if (!blocks.pending.empty())
                    ++waited;
                if (blocks.open.get() != last_open) {
                    ++open_made;
                    last_open = blocks.open.get();
                }
                EXPECT_TRUE(text.ends_with(blocks.pending));
                if (i % 997 == 0) {
                    const auto shown =
                        std::string_view(text).substr(0, text.size() - blocks.pending.size());
                    EXPECT_EQ(blocks.joined(), md_to_html(shown)) << i;
                }
            }
            const auto& done = stream.update(text, false);
            EXPECT_TRUE(done.pending.empty());
            EXPECT_EQ(done.joined(), md_to_html(text));
            EXPECT_GT(waited, chunks / 2) << "text waited in most versions";
            // A version where text only waited holds the last block the one before held: its
            // copies (the timeline's, the page element's) cost nothing.
            EXPECT_LE(open_made, chunks - waited + 1);
            return converted;
        };
        const std::size_t short_stream = stream_of(6000);
        const std::size_t long_stream = stream_of(60000);
        // Ten times the text: about ten times the work, where converting the block again for
        // each chunk would be a hundred times.
        EXPECT_LE(long_stream, 12 * short_stream) << short_stream << " then " << long_stream;
    }
}

// Past max_markdown_bytes the whole conversion shows the rest of the text as it is: while a
// block that long grows, a chunk converts nothing again and what each version holds beyond its
// shared parts stays small, however long the text gets. Once it stops growing, the whole text
// is converted, as md_to_html converts it.
TEST(MarkdownStream, PastTheConvertedSizeAChunkCostsWhatItAdds) {
    struct LongBlock {
        const char* name;
        std::string head;
        std::string unit;
    };
    const std::vector<LongBlock> cases = {
        {"paragraph", "", "zq "},
        {"code block", "```\n", "x;\n"},
        {"paragraph after closed blocks", "# Title\n\nfirst\n\n", "\xC3\xA9 "},
        {"text that may define references", "[a]: /x\n\n", "w] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownStream stream;
        std::string text = c.head;
        // Up to the limit in large steps (what happens there is tested above).
        while (text.size() + 64 < max_markdown_bytes) {
            for (int i = 0; i < 300; ++i)
                text += c.unit;
            stream.update(text, true);
        }
        std::size_t most_converted = 0;
        std::size_t most_own = 0;  // bytes of a version not shared with the ones before
        std::size_t chunks = 0;
        while (text.size() < max_markdown_bytes + 100 * 1024) {
            text += c.unit;
            const auto& blocks = stream.update(text, true);
            ++chunks;
            if (text.size() < max_markdown_bytes + 16 * 1024)
                continue;
            most_converted = std::max(most_converted, stream.converted_bytes());
            most_own = std::max(most_own, blocks.open_html().size() + blocks.pending.size());
            if (chunks % 4999 == 0) {
                // Shown: the converted part, then every byte after it as it is.
                std::string waiting;
                for (const auto& piece : blocks.text_blocks())
                    waiting += piece;
                waiting += blocks.pending;
                ASSERT_TRUE(text.ends_with(waiting));
                const auto shown = std::string_view(text).substr(0, text.size() - waiting.size());
                EXPECT_EQ(shown.size(), markdown_cut(text, max_markdown_bytes));
                EXPECT_EQ(blocks.joined(), md_to_html(shown));
                EXPECT_FALSE(blocks.complete());
            }
        }
        EXPECT_EQ(most_converted, 0u);
        EXPECT_LE(most_own, MarkdownStream::kTextPiece + c.unit.size());
        const auto& done = stream.update(text, false);
        EXPECT_TRUE(done.complete());
        EXPECT_EQ(done.joined(), md_to_html(text));
        // Growing again after that: the text is shown whole again, converted up to the limit.
        text += c.unit;
        const auto& again = stream.update(text, true);
        EXPECT_FALSE(again.complete());
        const auto& last = stream.update(text, false);
        EXPECT_EQ(last.joined(), md_to_html(text));
    }
}

// Without `growing`, nothing waits, however long the block.
TEST(MarkdownStream, ATextThatIsNotGrowingIsConvertedWhole) {
    MarkdownStream stream;
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "zq ";
        ASSERT_TRUE(stream.update(text).pending.empty());
    }
    EXPECT_EQ(stream.update(text).joined(), md_to_html(text));
}

// Blocks once closed keep their strings: a later version shares them.
TEST(MarkdownStream, ClosedBlocksAreShared) {
    MarkdownStream stream;
    const auto first = stream.update("a\n\nb\n\nc");
    const auto second = stream.update("a\n\nb\n\nc\n\nd");
    ASSERT_EQ(first.closed, second.closed);
    // The last line has no line break yet: it proves nothing about the block before it.
    EXPECT_EQ(first.closed_count, 1u);
    EXPECT_EQ(second.closed_count, 2u);
    EXPECT_EQ(first.joined(), md_to_html("a\n\nb\n\nc"));
}

// What a text may not cost stays bounded as md_to_html bounds it: past the budgets, the
// output is what md_to_html gives.
TEST(MarkdownStream, BudgetsGiveWhatTheWholeConversionGives) {
    std::string wide_table = "|h|h\n|-|-\n";
    for (int i = 0; i < 12000; ++i)
        wide_table += "|x|y\n";
    std::string references = "[a]: " + std::string(200000, 'u') + "\n\n" + std::string(100, ']');
    std::string long_text;
    while (long_text.size() < max_markdown_bytes + 1000)
        long_text += "a paragraph line of the long text\n\n";
    for (const std::string* text : {&wide_table, &references, &long_text}) {
        MarkdownStream stream;
        // Fed in a few large chunks, each ending anywhere.
        for (std::size_t end = 1; end < text->size(); end += text->size() / 7 + 13)
            stream.update(std::string_view(*text).substr(0, end));
        EXPECT_EQ(stream.update(*text).joined(), md_to_html(*text));
    }
}

// A finished text past max_markdown_bytes: the rest reaches the page in pieces of a bounded size
// that end at line breaks where the lines allow, never as one element of megabytes, and the
// same pieces whether the text streamed to its end or was converted at once.
TEST(MarkdownStream, AFinishedLongTextShowsItsRestInBoundedPieces) {
    struct LongText {
        const char* name;
        std::string head;
        std::string unit;
        bool lines_end;  // whether a line ends within every kLongestRestPiece bytes
    };
    const std::vector<LongText> cases = {
        {"short lines", "# Title\n\nfirst\n\n", "a line of the answer\n", true},
        {"paragraphs and code", "", "text `x` *y*\n\n```\ncode;\n```\n\n", true},
        {"crlf lines", "", "a line\r\n", true},
        {"one line, multibyte", "", "\xC3\xA9\xE6\x97\xA5 ", false},
        {"may define references", "[a]: /x\n\n", "w] z\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.head;
        while (text.size() < max_markdown_bytes + 3 * MarkdownStream::kLongestRestPiece)
            text += c.unit;
        MarkdownStream streamed;
        for (std::size_t end = 1; end < text.size(); end += 4093)
            streamed.update(std::string_view(text).substr(0, end), true);
        const MarkdownBlocks done = streamed.update(text, false);
        const MarkdownBlocks whole = MarkdownStream().update(text);

        EXPECT_EQ(done.joined(), md_to_html(text));
        EXPECT_EQ(whole.joined(), md_to_html(text));
        ASSERT_TRUE(done.rest);
        ASSERT_TRUE(whole.rest);
        EXPECT_EQ(*done.rest, *whole.rest);
        std::string rest;
        for (const auto& piece : *done.rest) {
            EXPECT_LE(piece.size(), MarkdownStream::kLongestRestPiece);
            if (c.lines_end && &piece != &done.rest->back()) {
                EXPECT_TRUE(piece.ends_with('\n'));
            }
            rest += piece;
        }
        EXPECT_EQ(rest, text.substr(markdown_cut(text, max_markdown_bytes)));
        // The converted part alone is markup.
        EXPECT_LT(done.open_html().size(), 2 * max_markdown_bytes);
        EXPECT_LT(whole.open_html().size(), 2 * max_markdown_bytes);
    }
    // Up to the limit, nothing is left as text.
    std::string text(max_markdown_bytes, 'a');
    EXPECT_FALSE(MarkdownStream().update(text).rest);
    text += "\nb";
    MarkdownStream stream;
    EXPECT_TRUE(stream.update(text).rest);
    // A rest once shown goes when the text is one that converts whole.
    EXPECT_FALSE(stream.update("short").rest);
}

}  // namespace
}  // namespace telmor::util
