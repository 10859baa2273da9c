// The line highlighter and the diff rows as tables: keywords, strings, comments and numbers per
// language, escaping, and each diff row's class.
#include "components/context_panel/text/line_highlighter.hpp"

#include <gtest/gtest.h>

#include "components/context_panel/text/file_text.hpp"

namespace telmor::components {
namespace {

// The four helpers wrap a token in the span with the hl-* class the highlighter emits, so each
// expected row reads as a list of tokens and their classes instead of raw markup.
std::string kw(std::string_view t) {
    return "<span class=\"hl-kw\">" + std::string(t) + "</span>";
}
std::string str(std::string_view t) {
    return "<span class=\"hl-str\">" + std::string(t) + "</span>";
}
std::string num(std::string_view t) {
    return "<span class=\"hl-num\">" + std::string(t) + "</span>";
}
std::string comment(std::string_view t) {
    return "<span class=\"hl-comment\">" + std::string(t) + "</span>";
}

// One table row: the name is streamed on failure, the extension is given without its dot, and the
// html is the exact output expected.
struct HighlightCase {
    const char* name;
    std::string line;
    std::string extension;
    std::string html;
};

TEST(LineHighlighter, HighlightsEachLanguagesTokens) {
    // An empty line comes out as a lone non-breaking space for a known or unknown extension alike,
    // while a line of blanks stays as it is.
    const std::string nbsp = "\u00A0";
    const HighlightCase cases[] = {
        {"empty line", "", "rs", nbsp},
        {"empty line, unknown extension", "", "txt", nbsp},
        {"blanks only", "    ", "rs", "    "},
        {"rust keywords and a number", "let x = 42;", "rs", kw("let") + " x = " + num("42") + ";"},
        {"rust Ok and Err", "Ok(Err)", "rs", kw("Ok") + "(" + kw("Err") + ")"},
        {"keywords are case-sensitive", "ok TRUE", "rs", "ok TRUE"},
        {"python True False None", "True False None", "py",
         kw("True") + " " + kw("False") + " " + kw("None")},
        {"python whole-line hash comment keeps its indent", "    # note", "py",
         comment("    # note")},
        {"python double-slash comment", "    // note", "py", comment("    // note")},
        {"python trailing double slash", "x = a // b", "py", "x = a " + comment("// b")},
        {"python hash after code is text", "x = 1 # note", "py", "x = " + num("1") + " # note"},
        {"hash comment not in rust", "# title", "rs", "# title"},
        {"hash comment in toml", "# key", "toml", comment("# key")},
        {"toml true", "a = true", "toml", "a = " + kw("true")},
        {"js true", "x = true", "js", "x = " + kw("true")},
        {"yaml has no keywords", "a: true", "yaml", "a: true"},
        {"json has no keywords", "true", "json", "true"},
        {"tsx function", "function f()", "tsx", kw("function") + " f()"},
        {"escaped quote stays inside the string", R"(let s = "a\"b";)", "rs",
         kw("let") + " s = " + str(R"("a\"b")") + ";"},
        {"unclosed string runs to the end", R"(x = "open)", "js", "x = " + str(R"("open)")},
        {"slashes inside a string are no comment", R"("a//b" // c)", "js",
         str(R"("a//b")") + " " + comment("// c")},
        {"numbers: underscore and 0x", "1_000 0x10", "rs", num("1_000") + " " + num("0x10")},
        {"not numbers: 0xff 1e5 7u8", "0xff 1e5 7u8", "rs", "0xff 1e5 7u8"},
        {"a decimal is two numbers", "3.14", "py", num("3") + "." + num("14")},
        {"non-ASCII letters join a word", "für if", "py", "für " + kw("if")},
        {"non-ASCII digits are no number", "٣", "py", "٣"},
        {"markup is escaped", "<b>&amp;</b>", "html", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
        {"strings escape their markup", R"(s = "<img src=x onerror=alert(1)>")", "js",
         "s = " + str(R"("&lt;img src=x onerror=alert(1)&gt;")")},
        {"unknown extension only escapes", "<a href=\"x\">if</a>", "txt",
         "&lt;a href=\"x\"&gt;if&lt;/a&gt;"},
        {"extensions compare case-sensitively", "fn main", "RS", "fn main"},
        {"comment text is escaped", "// <script>", "sh", comment("// &lt;script&gt;")},
    };
    // EXPECT_EQ rather than ASSERT_EQ, so every row is checked and each failure is labelled with
    // its row's name.
    for (const auto& c : cases)
        EXPECT_EQ(highlight_line(c.line, c.extension), c.html) << c.name;
}

// Quotes and apostrophes pass through, and an existing entity such as "&lt;" is escaped again to
// "&amp;lt;": the input is taken as raw text, not as markup.
TEST(LineHighlighter, EscapesOnlyAmpersandAndAngleBrackets) {
    EXPECT_EQ(html_escape(R"(&lt; "q" 'a' <>)"), R"(&amp;lt; "q" 'a' &lt;&gt;)");
}

}  // namespace

// gtest looks up a PrintTo overload for the argument's type, so failed DiffRow comparisons print
// the row's class and html instead of raw bytes; it sits outside the anonymous namespace for that
// lookup.
void PrintTo(const DiffRow& row, std::ostream* os) {
    *os << "{" << row.cls << ", " << row.html << "}";
}

namespace {

struct DiffCase {
    const char* name;
    std::string line;
    DiffRow row;
};

// By the table, a single "+" or "-" gives an added or removed row whose sign stays plain while the
// rest is highlighted as code, "+++" and "---" are plain headers, "@@" is a hunk, and anything
// else is a plain row. The hunk's "fn x" stays unmarked, so the lines checked here other than code
// lines are only escaped. A lone sign or blank is followed by the non-breaking space of an empty
// line.
TEST(DiffRows, ClassifiesEachLineByItsFirstCharacters) {
    const std::string nbsp = "\u00A0";
    const DiffCase cases[] = {
        {"empty", "", {"ctx-diff-line", nbsp}},
        {"added code",
         "+let x = 1;",
         {"ctx-diff-line added", "+" + kw("let") + " x = " + num("1") + ";"}},
        {"a lone plus", "+", {"ctx-diff-line added", "+" + nbsp}},
        {"removed code", "-fn a()", {"ctx-diff-line removed", "-" + kw("fn") + " a()"}},
        {"a lone minus", "-", {"ctx-diff-line removed", "-" + nbsp}},
        {"new-file header", "+++ b/src/<x>.rs", {"ctx-diff-line", "+++ b/src/&lt;x&gt;.rs"}},
        {"old-file header", "--- a/src/x.rs", {"ctx-diff-line", "--- a/src/x.rs"}},
        {"diff header", "diff --git a/x b/x", {"ctx-diff-line", "diff --git a/x b/x"}},
        {"hunk", "@@ -1,2 +1,3 @@ fn x", {"ctx-diff-line hunk", "@@ -1,2 +1,3 @@ fn x"}},
        {"context line", " let y", {"ctx-diff-line", " " + kw("let") + " y"}},
        {"a lone blank", " ", {"ctx-diff-line", " " + nbsp}},
        {"missing newline marker",
         "\\ No newline at end of file",
         {"ctx-diff-line", "\\ No newline at end of file"}},
        {"added markup is escaped",
         "+<img src=x onerror=alert(1)>",
         {"ctx-diff-line added", "+&lt;img src=x onerror=alert(" + num("1") + ")&gt;"}},
    };
    // Every row is highlighted with the "rs" extension, so "let" and "fn" in code lines are
    // keywords.
    for (const auto& c : cases)
        EXPECT_EQ(diff_row(c.line, "rs"), c.row) << c.name;
}

TEST(FileText, SplitsLinesAndNamesTheExtension) {
    using Lines = std::vector<std::string>;
    // No input gives no lines, and a final newline ends the last line instead of opening an empty
    // one.
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("one"), Lines{"one"});
    EXPECT_EQ(split_lines("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(split_lines("a\r\nb\r\n"), (Lines{"a", "b"}));
    EXPECT_EQ(split_lines("a\n\nb"), (Lines{"a", "", "b"}));
    // A lone newline is one empty line: the newline ends it, and nothing follows.
    EXPECT_EQ(split_lines("\n"), Lines{""});
    EXPECT_EQ(split_lines("a\rb"), Lines{"a\rb"});  // a lone carriage return stays

    // The extension is the text after the last dot, with no dot given back.
    EXPECT_EQ(file_extension("src/main.rs"), "rs");
    // With no dot at all, the whole name is returned.
    EXPECT_EQ(file_extension("sh"), "sh");
    // The last dot is searched in the whole path, not just the file name, so a dotted directory
    // yields "d/Makefile".
    EXPECT_EQ(file_extension("a.d/Makefile"), "d/Makefile");
    EXPECT_EQ(file_extension("archive.tar.gz"), "gz");
}

}  // namespace
}  // namespace telmor::components
