/*
 * Checks highlight_code, which turns a source text and a file extension into HTML. Each line of
 * non-empty input ends in a newline, CR LF pairs become LF, and the text is HTML-escaped. Spans
 * then mark comments, double-quoted strings and keywords. The helpers kw, str and cmt build the
 * expected spans, and expect_cases compares every case with its source and extension in the
 * failure trace. Keyword sets are plain substring replacements in a fixed order, with no word
 * boundaries, and they also apply inside strings.
 */
#include "pages/chat/highlight/highlight_code.hpp"

#include <gtest/gtest.h>

#include <string>

namespace telmor::pages {
namespace {

// Each helper wraps text that is already escaped in the span class the highlighter emits, so
// expected strings use the escaped form, for example kw("&amp;str") for a source "&str".
std::string kw(std::string_view text) {
    return "<span class='hl-kw'>" + std::string(text) + "</span>";
}
std::string str(std::string_view text) {
    return "<span class='hl-str'>" + std::string(text) + "</span>";
}
std::string cmt(std::string_view text) {
    return "<span class='hl-cmt'>" + std::string(text) + "</span>";
}

struct Case {
    std::string_view source;
    std::string_view extension;
    std::string expected;
};

// One EXPECT_EQ serves many cases, so SCOPED_TRACE labels a failure with the source and extension
// that produced it.
void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "source: " << c.source << "  extension: " << c.extension);
        EXPECT_EQ(highlight_code(c.source, c.extension), c.expected);
    }
}

// With no keyword set, comments and strings are still marked. Leading white space before "//"
// makes the whole line a comment; this includes non-breaking and ideographic spaces but not a
// zero-width space. A "//" after code is not a comment, and "#" is not one here. A double quote
// opens a string that ends at the next quote or at the line's end, a backslash does not escape it,
// and single quotes stay plain.
TEST(HighlightCodeTest, LinesEscapingStringsAndCommentsWithoutKeywordSet) {
    expect_cases({
        {"", "txt", ""},
        {"\n", "txt", "\n"},
        {"a\nb", "txt", "a\nb\n"},
        {"a\nb\n", "txt", "a\nb\n"},
        {"a\r\nb\r\n", "txt", "a\nb\n"},
        {"a\rb", "txt", "a\rb\n"},
        {"\n\nx", "txt", "\n\nx\n"},
        {"if a < b && c > d", "txt", "if a &lt; b &amp;&amp; c &gt; d\n"},
        {"  // note", "txt", cmt("  // note") + "\n"},
        {"\t//x\ny", "", cmt("\t//x") + "\ny\n"},
        {"  # note", "txt", "  # note\n"},
        {"\u00A0\u3000// wide", "txt", cmt("\u00A0\u3000// wide") + "\n"},
        {"\u200B// zero width", "txt", "\u200B// zero width\n"},
        {"a // b", "txt", "a // b\n"},
        {"say \"hi", "txt", "say " + str("\"hi") + "\n"},
        {"\"a\" b \"c\"", "txt", str("\"a\"") + " b " + str("\"c\"") + "\n"},
        {"x = 'it' \\\"q", "txt", "x = 'it' \\" + str("\"q") + "\n"},
        {"\"a\nb\"", "txt", str("\"a") + "\n" + "b" + str("\"") + "\n"},
        {"// <b>&", "txt", cmt("// &lt;b&gt;&amp;") + "\n"},
        {"\"</span><script>\"", "txt", str("\"&lt;/span&gt;&lt;script&gt;\"") + "\n"},
    });
}

// The Python set also makes a line starting with "#" (after any white space) a comment. Keywords
// are matched as substrings even inside strings, so "None" in quotes gets a keyword span inside
// the string span. "or" is left alone, while "True" and "False" are marked and lowercase "true" is
// not.
TEST(HighlightCodeTest, PythonSet) {
    expect_cases({
        {"    # done", "py", cmt("    # done") + "\n"},
        {"\u2003# em", "py", cmt("\u2003# em") + "\n"},
        {"# </span><script>x", "py", cmt("# &lt;/span&gt;&lt;script&gt;x") + "\n"},
        {"// also", "py", cmt("// also") + "\n"},
        {"x # y", "py", "x # y\n"},
        // "if " is applied before "elif ", which then no longer occurs.
        {"elif x:", "py", "el" + kw("if ") + "x:\n"},
        // No word boundaries.
        {"alias = 1", "py", "ali" + kw("as ") + "= 1\n"},
        {"class Foo:", "py", kw("class ") + "Foo:\n"},
        {"def f(self): return \"None\"", "py",
         kw("def ") + "f(" + kw("self") + "): " + kw("return ") + str("\"" + kw("None") + "\"") +
             "\n"},
        {"def f():\n    # c\n    return x\n", "py",
         kw("def ") + "f():\n" + cmt("    # c") + "\n    " + kw("return ") + "x\n"},
        {"async with a as b: await c", "py",
         kw("async ") + kw("with ") + "a " + kw("as ") + "b: " + kw("await ") + "c\n"},
        {"True or False", "py", kw("True") + " or " + kw("False") + "\n"},
        {"true", "py", "true\n"},
    });
}

// All four script extensions give the same output. "#" is plain text here. "functional" stays
// untouched, while "this" is matched inside "thistle" because that entry has no boundary.
TEST(HighlightCodeTest, ScriptSetForEachExtension) {
    for (const std::string_view extension : {"js", "ts", "jsx", "tsx"}) {
        expect_cases({
            {"return null", extension, kw("return ") + kw("null") + "\n"},
            {"const x = new Foo(this);", extension,
             kw("const ") + "x = " + kw("new ") + "Foo(" + kw("this") + ");\n"},
            {"functional x", extension, "functional x\n"},
            {"thistle", extension, kw("this") + "tle\n"},
            {"# not a comment", extension, "# not a comment\n"},
            {"if (a < b) { return \"x\" }", extension,
             kw("if ") + "(a &lt; b) { " + kw("return ") + str("\"x\"") + " }\n"},
        });
    }
}

// A set is chosen only by an exact, lowercase extension without a dot. Upper case, a leading dot,
// a prefix, a full language name or an empty extension all get the plain behaviour, where "#" is
// no comment.
TEST(HighlightCodeTest, ExtensionIsExactAndCaseSensitive) {
    for (const std::string_view extension : {"JS", "Py", "RS", "", "j", ".js", "python"}) {
        expect_cases({
            {"return null", extension, "return null\n"},
            {"# x", extension, "# x\n"},
        });
    }
}

// Keyword replacement runs on the escaped text, so ampersand and angle-bracket forms are matched
// as entities, as in "&amp;str" and the escaped generics around Option. A "#" line is not a
// comment in this set.
TEST(HighlightCodeTest, RustSet) {
    expect_cases({
        // "self" and "mut " come before the ampersand forms, so those never see "&amp;self" or
        // "&amp;mut "; only "&amp;str" is matched whole.
        {"fn f(&self) -> &str {", "rs",
         kw("fn ") + "f(&amp;" + kw("self") + ") -&gt; " + kw("&amp;str") + " {\n"},
        {"let x = &mut y;", "rs", kw("let ") + "x = &amp;" + kw("mut ") + "y;\n"},
        {"Some(Ok(v))", "rs", kw("Some") + "(" + kw("Ok") + "(v))\n"},
        {"impl Self for T", "rs", kw("impl ") + kw("Self") + " " + kw("for ") + "T\n"},
        {"let s = \"if x\";", "rs", kw("let ") + "s = " + str("\"" + kw("if ") + "x\"") + ";\n"},
        {"# attr", "rs", "# attr\n"},
        {"  // c", "rs", cmt("  // c") + "\n"},
        {"Result<Option<T>, Err>", "rs",
         kw("Result") + "&lt;" + kw("Option") + "&lt;T&gt;, " + kw("Err") + "&gt;\n"},
    });
}

}  // namespace
}  // namespace telmor::pages
