/*
 * Checks rich_tool_body, which turns a tool name, its JSON input text and its result text into a
 * RichToolBody: header-and-detail HTML plus show_result and show_input flags. Most tests list Case
 * rows and hand them to expect_cases, which compares the whole returned body with the expected
 * one, so the HTML and both flags must match exactly. Other tests build oversized inputs and use
 * count_of on the HTML to check how many rows, bytes or notes survive each bound. The helpers
 * header, lines_of and body only build expected values and inputs; they hold no state between
 * tests.
 */
#include "pages/chat/tool_bodies/rich_tool_body.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "pages/chat/highlight/highlight_code.hpp"
#include "support/count_of.hpp"

namespace telmor::pages {
namespace {

// Builds the header div that begins every non-empty expected body, so each case only spells out
// the inner text.
std::string header(std::string_view inner) {
    return "<div class='tool-rich-header'>" + std::string(inner) + "</div>";
}

using telmor::testing::count_of;

// Every line gets its own trailing newline, so lines_of(3, "x") is "x\nx\nx\n", six bytes; the
// edit and write tests rely on that final newline adding no extra line.
std::string lines_of(std::size_t count, std::string_view line) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += line;
        text += '\n';
    }
    return text;
}

// One table row: name labels the row on failure, and expected is compared as a whole body, flags
// included.
struct Case {
    std::string_view name;
    std::string tool;
    std::string input;
    std::string result;
    RichToolBody expected;
};

// SCOPED_TRACE tags any mismatch with the row's name, and EXPECT_EQ lets later rows still run
// after one fails.
void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rich_tool_body(c.tool, c.input, c.result), c.expected);
    }
}

// Arguments come in the same order as the designated initialisers: show_result before show_input.
RichToolBody body(std::string html, bool show_result, bool show_input) {
    return RichToolBody{
        .html = std::move(html), .show_result = show_result, .show_input = show_input};
}

// Search rows: "where" defaults to "code", a "srv__" prefix still selects search, "result" is
// singular only at a count of exactly 1, and an invalid count drops the count part. Both raw
// blocks stay shown unless a results array is present, even an empty one. Hits missing path or
// content, or not objects at all like 7, still render with "?" and empty content.
TEST(RichToolBodyTest, Search) {
    const std::string hit_a =
        "<div class='tool-search-hit'><span class='tool-search-path'>a.rs:3</span> "
        "<span class='tool-search-content'>let x = 1;</span></div>";
    const Json one_hit =
        Json::array({{{"path", "a.rs"}, {"line_num", 3}, {"content", "let x = 1;"}}});
    expect_cases({
        {"one hit, singular count", "search", Json{{"query", "x"}}.dump(),
         Json{{"data", {{"count", 1}, {"results", one_hit}}}}.dump(),
         body(header("Search code for <code>x</code> — 1 result") +
                  "<div class='tool-search-results'>" + hit_a + "</div>",
              false, false)},
        {"plural count, where given, namespaced tool name", "srv__search",
         Json{{"query", "x"}, {"where", "docs"}}.dump(),
         Json{{"data", {{"count", 2}, {"results", Json::array()}}}}.dump(),
         body(header("Search docs for <code>x</code> — 2 results") +
                  "<div class='tool-search-results'></div>",
              false, false)},
        {"zero count is plural", "search", Json{{"query", "x"}}.dump(),
         Json{{"data", {{"count", 0}}}}.dump(),
         body(header("Search code for <code>x</code> — 0 results"), true, true)},
        {"no count, no results: header only with raw blocks", "search", Json{{"query", "x"}}.dump(),
         Json{{"data", Json::object()}}.dump(),
         body(header("Search code for <code>x</code>"), true, true)},
        {"negative, fractional or text counts are no count", "search", Json{{"query", "x"}}.dump(),
         Json{{"data", {{"count", -1}}}}.dump(),
         body(header("Search code for <code>x</code>"), true, true)},
        {"fractional count", "search", Json{{"query", "x"}}.dump(),
         Json{{"data", {{"count", 2.5}}}}.dump(),
         body(header("Search code for <code>x</code>"), true, true)},
        {"text count", "search", Json{{"query", "x"}}.dump(),
         Json{{"data", {{"count", "3"}}}}.dump(),
         body(header("Search code for <code>x</code>"), true, true)},
        {"hit without path, line or content", "search", Json{{"query", "x"}}.dump(),
         Json{{"data", {{"results", Json::array({Json::object(), 7})}}}}.dump(),
         body(header("Search code for <code>x</code>") +
                  "<div class='tool-search-results'>"
                  "<div class='tool-search-hit'><span class='tool-search-path'>?</span> "
                  "<span class='tool-search-content'></span></div>"
                  "<div class='tool-search-hit'><span class='tool-search-path'>?</span> "
                  "<span class='tool-search-content'></span></div></div>",
              false, false)},
        {"input not JSON", "search", "not json", "",
         body(header("Search code for <code>?</code>"), true, true)},
    });
}

// Twenty-five hits give ten rendered rows and a "+15 more" note (25 minus 10). The 100-byte
// content is matched between '>' and '<' at exactly 80 bytes.
TEST(RichToolBodyTest, SearchShowsTenHitsWithBoundedContent) {
    Json hits = Json::array();
    for (int i = 0; i < 25; ++i) {
        hits.push_back({{"path", "p"}, {"content", std::string(100, 'c')}});
    }
    const auto got = rich_tool_body("search", Json{{"query", "q"}}.dump(),
                                    Json{{"data", {{"results", hits}}}}.dump());
    EXPECT_EQ(count_of(got.html, "class='tool-search-hit'"), 10u);
    EXPECT_EQ(count_of(got.html, "<div class='tool-diff-more'>+15 more</div>"), 1u);
    EXPECT_EQ(count_of(got.html, ">" + std::string(80, 'c') + "<"), 10u);

    // 79 ASCII bytes and a two-byte character: the cut falls before the character.
    const std::string content = std::string(79, 'a') + "é";
    // 79 'a' plus the two-byte é is 81 bytes, so an 80-byte cut would split é; the expected HTML
    // ends at the 79th 'a'. An input of "{}" gives no query, which does not stop the hits
    // rendering.
    const auto cut =
        rich_tool_body("search", "{}",
                       Json{{"data", {{"results", Json::array({{{"content", content}}})}}}}.dump());
    EXPECT_NE(cut.html.find(">" + std::string(79, 'a') + "</span>"), std::string::npos);
}

// The first row shows "\r\n" splitting lines like "\n", and the trailing newline of old adding no
// empty line. An empty intent adds no dash part, and empty old and new add no diff div. Unlike
// search, unparsable input still leaves both flags false.
TEST(RichToolBodyTest, EditFile) {
    const std::string diff_ab_c =
        "<div class='tool-diff'><div class='tool-diff-del'>- a</div>"
        "<div class='tool-diff-del'>- b</div><div class='tool-diff-add'>+ c</div></div>";
    expect_cases({
        {"old and new", "edit_file",
         Json{{"path", "src/a.rs"}, {"old", "a\r\nb\n"}, {"new", "c"}}.dump(), "",
         body(header("Edit <code>src/a.rs</code>") + diff_ab_c, false, false)},
        {"intent", "edit_file",
         Json{{"path", "a"}, {"intent", "fix"}, {"old", "a\nb"}, {"new", "c"}}.dump(), "",
         body(header("Edit <code>a</code> — fix") + diff_ab_c, false, false)},
        {"empty intent and sides give the header alone", "edit_file",
         Json{{"path", "a"}, {"intent", ""}, {"old", ""}, {"new", ""}}.dump(), "",
         body(header("Edit <code>a</code>"), false, false)},
        {"only new", "edit_file", Json{{"path", "a"}, {"new", "x"}}.dump(), "",
         body(header("Edit <code>a</code>") +
                  "<div class='tool-diff'><div class='tool-diff-add'>+ x</div></div>",
              false, false)},
        {"input not JSON", "edit_file", "{oops", "",
         body(header("Edit <code>?</code>"), false, false)},
    });
}

// Each side is bounded separately: 21 old lines keep 20 plus a "+1 more lines" note, while 20 new
// lines fit whole with no note of their own, so exactly one tool-diff-more appears.
TEST(RichToolBodyTest, EditFileBoundsEachSide) {
    const auto long_old = rich_tool_body(
        "edit_file",
        Json{{"path", "a"}, {"old", lines_of(21, "x")}, {"new", lines_of(20, "y")}}.dump(), "");
    EXPECT_EQ(count_of(long_old.html, "<div class='tool-diff-del'>- x</div>"), 20u);
    EXPECT_EQ(count_of(long_old.html, "<div class='tool-diff-add'>+ y</div>"), 20u);
    EXPECT_EQ(count_of(long_old.html, "<div class='tool-diff-more'>... +1 more lines</div>"), 1u);
    EXPECT_EQ(count_of(long_old.html, "tool-diff-more"), 1u);

    // 900 bytes in 5 lines: the lines within the first 800 bytes, the fifth cut, and no note.
    const std::string line(179, 'z');
    const auto wide =
        rich_tool_body("edit_file", Json{{"path", "a"}, {"old", lines_of(5, line)}}.dump(), "");
    EXPECT_EQ(count_of(wide.html, "<div class='tool-diff-del'>- " + line + "</div>"), 4u);
    EXPECT_EQ(
        count_of(wide.html, "<div class='tool-diff-del'>- " + std::string(80, 'z') + "</div>"), 1u);
    EXPECT_EQ(count_of(wide.html, "tool-diff-more"), 0u);
}

// Absent start and end lines render as L0-0, an empty children array adds no children div, and a
// child with no name shows "?". "Function" with a capital falls to the default "·" tag.
TEST(RichToolBodyTest, ReadFileSymbolList) {
    const Json symbols = Json::array({
        {{"kind", "struct"},
         {"name", "A"},
         {"start_line", 1},
         {"end_line", 5},
         {"children", Json::array({{{"kind", "method"}, {"name", "m"}},
                                   {{"kind", "field"}, {"name", "f"}},
                                   {{"kind", "function"}}})}},
        {{"kind", "Function"}, {"name", "g"}, {"children", Json::array()}},
    });
    // When symbols are asked for but the result has none, or "symbols" is 1 rather than true, the
    // plain "Read" header is rendered instead of a list.
    expect_cases({
        {"symbols with children", "read_file", Json{{"path", "a.rs"}, {"symbols", true}}.dump(),
         Json{{"data", {{"symbols", symbols}}}}.dump(),
         body("<div class='tool-rich-header'>Symbols in <code>a.rs</code></div>"
              "<div class='tool-symbols-list'>"
              "<div class='tool-sym-item'><span class='tool-sym-kind'>S</span> "
              "<span class='tool-sym-name'>A</span> <span class='tool-sym-lines'>L1-5</span>"
              "<div class='tool-sym-children'>"
              "<span class='tool-sym-child'><span class='tool-sym-kind'>fn</span> m</span>"
              "<span class='tool-sym-child'><span class='tool-sym-kind'>·</span> f</span>"
              "<span class='tool-sym-child'><span class='tool-sym-kind'>fn</span> ?</span>"
              "</div></div>"
              "<div class='tool-sym-item'><span class='tool-sym-kind'>·</span> "
              "<span class='tool-sym-name'>g</span> <span class='tool-sym-lines'>L0-0</span></div>"
              "</div>",
              false, false)},
        {"symbols asked but none came: a plain read", "read_file",
         Json{{"path", "a.rs"}, {"symbols", true}}.dump(), Json{{"data", Json::object()}}.dump(),
         body(header("Read <code>a.rs</code>"), false, false)},
        {"symbols must be true, not truthy", "read_file",
         Json{{"path", "a.rs"}, {"symbols", 1}}.dump(),
         Json{{"data", {{"symbols", symbols}}}}.dump(),
         body(header("Read <code>a.rs</code>"), false, false)},
    });
}

TEST(RichToolBodyTest, ReadFileSymbolKindsAndBounds) {
    // Kinds map case-sensitively to tags; "const" and "constant" share "C", and "trait", "Enum"
    // and the empty kind all fall back to "·".
    const std::pair<std::string_view, std::string_view> kinds[] = {
        {"enum", "E"},     {"impl", "impl"}, {"const", "C"},     {"constant", "C"},
        {"class", "cls"},  {"method", "fn"}, {"function", "fn"}, {"struct", "S"},
        {"module", "mod"}, {"trait", "·"},   {"Enum", "·"},      {"", "·"},
    };
    for (const auto& [kind, tag] : kinds) {
        SCOPED_TRACE(kind);
        const auto got = rich_tool_body(
            "read_file", Json{{"path", "a"}, {"symbols", true}}.dump(),
            Json{{"data", {{"symbols", Json::array({{{"kind", kind}, {"name", "n"}}})}}}}.dump());
        EXPECT_NE(got.html.find("<span class='tool-sym-kind'>" + std::string(tag) +
                                "</span> "
                                "<span class='tool-sym-name'>n</span>"),
                  std::string::npos);
    }

    // Thirty-one symbols with sixteen children each: only 30 items render, each with 15 children,
    // giving 450 child spans. The 31st symbol becomes a "+1 more" note, and its children do not
    // appear.
    Json children = Json::array();
    for (int i = 0; i < 16; ++i) {
        children.push_back({{"name", "c"}});
    }
    Json many = Json::array();
    for (int i = 0; i < 31; ++i) {
        many.push_back({{"name", "s"}, {"children", children}});
    }
    const auto got = rich_tool_body("read_file", Json{{"path", "a"}, {"symbols", true}}.dump(),
                                    Json{{"data", {{"symbols", many}}}}.dump());
    EXPECT_EQ(count_of(got.html, "class='tool-sym-item'"), 30u);
    EXPECT_EQ(count_of(got.html, "class='tool-sym-child'"), 30u * 15u);
    EXPECT_EQ(count_of(got.html, "<div class='tool-sym-more'>+1 more</div>"), 1u);
}

// The expected preview highlights with "py", taken from the ".py" extension of the input path.
TEST(RichToolBodyTest, ReadFileOneSymbol) {
    const std::string code = "def run():\n    return 1\n";
    const std::string preview =
        "<pre class='tool-code-preview'>" + highlight_code(code, "py") + "</pre>";
    const std::string in = Json{{"path", "src/lib.py"}, {"symbol", "run"}}.dump();
    // A missing end line repeats the start, while a missing start drops the line part yet keeps
    // the space before it.
    expect_cases({
        {"range and content", "read_file", in,
         Json{{"data", {{"symbol", {{"start_line", 3}, {"end_line", 9}}}, {"content", code}}}}
             .dump(),
         body(header("Read <code>run</code> from <code>src/lib.py</code> L3-9") + preview, false,
              false)},
        {"no end repeats the start", "read_file", in,
         Json{{"data", {{"symbol", {{"start_line", 3}}}, {"content", code}}}}.dump(),
         body(header("Read <code>run</code> from <code>src/lib.py</code> L3-3") + preview, false,
              false)},
        {"no start, no line part", "read_file", in,
         Json{{"data", {{"symbol", {{"end_line", 3}}}, {"content", code}}}}.dump(),
         body(header("Read <code>run</code> from <code>src/lib.py</code> ") + preview, false,
              false)},
        {"content dug out of a result that is not JSON", "read_file", in,
         R"({"data":{"content":"def run():\n    return \"x\"\\ok)",
         body(header("Read <code>run</code> from <code>src/lib.py</code> ") +
                  "<pre class='tool-code-preview'>" +
                  highlight_code("def run():\n    return \"x\"\\ok", "py") + "</pre>",
              false, false)},
        {"no content anywhere", "read_file", in, "not json",
         body(header("Read <code>run</code> from <code>src/lib.py</code> "), false, true)},
    });
}

TEST(RichToolBodyTest, ReadFileContentIsBounded) {
    const std::string in = Json{{"path", "a.txt"}, {"symbol", "s"}}.dump();
    // Three thousand 'q' bytes shrink to 2000; the header text "a.txt" and "s" hold no 'q', so the
    // count measures the preview alone.
    const auto parsed = rich_tool_body(
        "read_file", in, Json{{"data", {{"content", std::string(3000, 'q')}}}}.dump());
    EXPECT_EQ(count_of(parsed.html, "q"), 2000u);

    // The raw fallback window ends on a character boundary and never yields malformed UTF-8.
    const std::string raw = R"({"content":")" + std::string(1999, 'q') + "é\xff";
    const auto dug = rich_tool_body("read_file", in, raw);
    EXPECT_NE(dug.html.find(std::string(1999, 'q') + "\n</pre>"), std::string::npos);
    // A lone 0xff after "a" comes out as U+FFFD, the bytes EF BF BD.
    const auto invalid = rich_tool_body("read_file", in,
                                        R"({"content":"a)"
                                        "\xff");
    EXPECT_NE(invalid.html.find("a\xEF\xBF\xBD\n</pre>"), std::string::npos);
}

// Grep rows keep show_input true. A missing match_count reads as "0 matches", and "match" is
// singular only at 1. A symbol takes precedence over grep. Start with end takes precedence over
// tail and appends total_lines, but a start alone gives the plain header.
TEST(RichToolBodyTest, ReadFileGrepAndPlain) {
    expect_cases({
        {"grep, one match", "read_file", Json{{"path", "a"}, {"grep", "fo+"}}.dump(),
         Json{{"data", {{"match_count", 1}}}}.dump(),
         body(header("Grep <code>fo+</code> in <code>a</code> — 1 match"), false, true)},
        {"grep, no matches", "read_file", Json{{"path", "a"}, {"grep", "x"}}.dump(),
         Json{{"data", {{"match_count", 0}}}}.dump(),
         body(header("Grep <code>x</code> in <code>a</code> — 0 matches"), false, true)},
        {"grep, no count", "read_file", Json{{"path", "a"}, {"grep", "x"}}.dump(), "",
         body(header("Grep <code>x</code> in <code>a</code> — 0 matches"), false, true)},
        {"symbol wins over grep", "read_file",
         Json{{"path", "a"}, {"grep", "x"}, {"symbol", "s"}}.dump(), "",
         body(header("Read <code>s</code> from <code>a</code> "), false, true)},
        {"range wins over tail", "read_file",
         Json{{"path", "a.rs"}, {"start", 1}, {"end", 20}, {"tail", 5}}.dump(),
         Json{{"data", {{"total_lines", 100}}}}.dump(),
         body(header("Read <code>a.rs</code> L1-20 (100 lines)"), false, false)},
        {"tail alone", "read_file", Json{{"path", "a.rs"}, {"tail", 5}}.dump(), "",
         body(header("Read <code>a.rs</code> (last 5 lines)"), false, false)},
        {"start without end is no range", "read_file", Json{{"path", "a.rs"}, {"start", 4}}.dump(),
         "", body(header("Read <code>a.rs</code>"), false, false)},
        {"input not JSON", "read_file", "nope", "nope",
         body(header("Read <code>?</code>"), false, false)},
    });
}

// 70 bytes exceed the bound while 60 do not; the kept tail is the last 57 bytes (70 minus 13), and
// it still ends in ".py", so highlighting uses Python.
TEST(RichToolBodyTest, LongPathsShowTheirTailAndKeepTheirExtension) {
    const std::string path70 = "/" + std::string(62, 'd') + "/lib.py";  // 70 bytes
    ASSERT_EQ(path70.size(), 70u);
    const auto got = rich_tool_body("read_file", Json{{"path", path70}, {"symbol", "f"}}.dump(),
                                    Json{{"data", {{"content", "def f(): pass"}}}}.dump());
    EXPECT_NE(got.html.find("from <code>" + path70.substr(13) + "</code>"), std::string::npos);
    EXPECT_NE(got.html.find(highlight_code("def f(): pass", "py")), std::string::npos);

    const std::string path60(60, 'p');
    EXPECT_EQ(rich_tool_body("list_directory", Json{{"path", path60}}.dump(), "").html,
              header("List <code>" + path60 + "</code>"));

    // A two-byte character across the 57-byte mark is left out whole.
    const std::string wide = std::string(4, 'a') + "é" + std::string(56, 'b');  // 62 bytes
    EXPECT_EQ(rich_tool_body("list_directory", Json{{"path", wide}}.dump(), "").html,
              header("List <code>" + std::string(56, 'b') + "</code>"));
}

// Line counts ignore a trailing newline, give "1 lines" with no singular form, and read 0 when
// content is missing or the input does not parse.
TEST(RichToolBodyTest, WriteFile) {
    const std::string code = "x = None\n# c\n";
    expect_cases({
        {"content previewed", "write_file", Json{{"path", "a.py"}, {"content", code}}.dump(), "",
         body(header("Write <code>a.py</code> (2 lines)") +
                  "<pre class='tool-code-preview write-preview'>" + highlight_code(code, "py") +
                  "</pre>",
              false, false)},
        {"intent", "write_file",
         Json{{"path", "a.py"}, {"intent", "create"}, {"content", "x"}}.dump(), "",
         body(header("Write <code>a.py</code> — create (1 lines)") +
                  "<pre class='tool-code-preview write-preview'>" + highlight_code("x", "py") +
                  "</pre>",
              false, false)},
        {"no content", "write_file", Json{{"path", "a.py"}}.dump(), "",
         body(header("Write <code>a.py</code> (0 lines)"), false, false)},
        {"input not JSON", "write_file", "", "",
         body(header("Write <code>?</code> (0 lines)"), false, false)},
    });
    // Each line is ten bytes, newline included; 80 lines survive, which is consistent with an
    // 800-byte bound, followed by a "... truncated" note.
    const std::string big = lines_of(100, std::string(9, 'w'));  // 1000 bytes
    const auto got = rich_tool_body("write_file", Json{{"path", "a"}, {"content", big}}.dump(), "");
    EXPECT_NE(got.html.find(header("Write <code>a</code> (100 lines)")), std::string::npos);
    EXPECT_EQ(count_of(got.html, std::string(9, 'w') + "\n"), 80u);
    EXPECT_EQ(count_of(got.html, "<div class='tool-diff-more'>... truncated</div>"), 1u);
}

// list_directory keeps only the result shown. execute_action keeps only the input shown, prefers
// the top-level message over data.message, and shows "?" without an action. Unknown or capitalised
// names give empty HTML with both raw blocks shown.
TEST(RichToolBodyTest, ListActionAndOtherTools) {
    expect_cases({
        {"list", "list_directory", Json{{"path", "src"}}.dump(), "[]",
         body(header("List <code>src</code>"), true, false)},
        {"action with top-level message", "execute_action", Json{{"action", "git.commit"}}.dump(),
         Json{{"message", "done"}, {"data", {{"message", "other"}}}}.dump(),
         body(header("<code>git.commit</code> — done"), false, true)},
        {"action with data message", "execute_action", Json{{"action", "git.push"}}.dump(),
         Json{{"data", {{"message", "pushed"}}}}.dump(),
         body(header("<code>git.push</code> — pushed"), false, true)},
        {"action without message", "execute_action", "", "",
         body(header("<code>?</code>"), false, true)},
        {"other tool", "shell: ls", Json{{"command", "ls"}}.dump(), "out", body("", true, true)},
        {"capitalised name is another tool", "Search", Json{{"query", "x"}}.dump(), "",
         body("", true, true)},
    });
    // A 150-byte message is cut to its first 100 bytes after the dash.
    const auto long_message = rich_tool_body("execute_action", Json{{"action", "a"}}.dump(),
                                             Json{{"message", std::string(150, 'm')}}.dump());
    EXPECT_EQ(long_message.html, header("<code>a</code> — " + std::string(100, 'm')));
}

}  // namespace
}  // namespace telmor::pages
