/*
 * Tests the page head helpers. served_stylesheets and with_head put declared stylesheets into a
 * page's head, first_tree_block serializes an initial tree into a script block,
 * with_inline_scripts swaps script loads for their text and reports hashes, and
 * policy_allowing_scripts adds those hashes to a content policy. Files come through an
 * AssetReader, here a lambda over fixed texts.
 */
#include "platform/page_head.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace telmor::platform {
namespace {

using ui::HeadElement;
using ui::HeadKind;

// The page's files as a reader gives them.
AssetReader files(std::map<std::string, std::string, std::less<>> texts) {
    // The map is moved into the reader, which owns it, and std::less<> lets find take the
    // string_view without building a string.
    return [texts = std::move(texts)](std::string_view href) -> std::optional<std::string> {
        const auto found = texts.find(href);
        // An unknown address reads as nullopt, which stands for a file that cannot be read.
        if (found == texts.end())
            return std::nullopt;
        return found->second;
    };
}

TEST(PageHead, TheServedPageCarriesTheDeclaredStylesheetsInItsHead) {
    struct Case {
        const char* what;
        std::vector<HeadElement> heads;
        std::string page;
        std::string served;
    };
    // The text of ends.css holds an upper-case closing style tag, which the rows below expect to
    // make the sheet a link instead of inlined text.
    const auto read = files({{"main.css", "a { color: red; }"},
                             {"chat.css", "b {}"},
                             {"ends.css", "p { content: '</STYLE>'; }"}});
    const std::string page = "<html><head><title>t</title></head><body></body></html>";
    // Read sheets become style elements placed just before </head>, each followed by a newline,
    // while head scripts are left out. A sheet that could close its element, or cannot be read,
    // becomes a link whose address is escaped for the attribute: a quote becomes &quot;, angle
    // brackets &lt; and &gt;. A page without a head comes back unchanged.
    const Case cases[] = {
        {"none declared", {}, page, page},
        {"stylesheets in order and inside the page, scripts left out",
         {{HeadKind::Stylesheet, "main.css"},
          {HeadKind::Script, "viz.js"},
          {HeadKind::Stylesheet, "chat.css"}},
         page,
         "<html><head><title>t</title>"
         "<style data-telmor-head=\"loaded\" data-telmor-href=\"main.css\">a { color: red; }"
         "</style>\n"
         "<style data-telmor-head=\"loaded\" data-telmor-href=\"chat.css\">b {}</style>\n"
         "</head><body></body></html>"},
        {"a sheet that would end its element, or that cannot be read, is linked",
         {{HeadKind::Stylesheet, "ends.css"}, {HeadKind::Stylesheet, "missing.css"}},
         page,
         "<html><head><title>t</title>"
         "<link rel=\"stylesheet\" data-telmor-head=\"loading\" href=\"ends.css\">\n"
         "<link rel=\"stylesheet\" data-telmor-head=\"loading\" href=\"missing.css\">\n"
         "</head><body></body></html>"},
        {"an address cannot leave its attribute",
         {{HeadKind::Stylesheet, "a.css\"><script src=x.js></script>"}},
         page,
         "<html><head><title>t</title>"
         "<link rel=\"stylesheet\" data-telmor-head=\"loading\" "
         "href=\"a.css&quot;&gt;&lt;script src=x.js&gt;&lt;/script&gt;\">\n"
         "</head><body></body></html>"},
        {"a page without a head stays as it is",
         {{HeadKind::Stylesheet, "main.css"}},
         "<p>bare</p>",
         "<p>bare</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_head(c.page, served_stylesheets(c.heads, read)), c.served) << c.what;
}

// Only files of the page's own, by a plain relative address, are read into it.
TEST(PageHead, OnlyThePagesOwnFilesAreReadIntoIt) {
    // The reader records every address it is asked for and claims each file exists, so the list
    // shows which addresses were tried at all.
    std::vector<std::string> asked;
    const AssetReader read = [&](std::string_view href) -> std::optional<std::string> {
        asked.emplace_back(href);
        return "x {}";
    };
    (void)served_stylesheets({{HeadKind::Stylesheet, "https://example.com/a.css"},
                              {HeadKind::Stylesheet, "//example.com/a.css"},
                              {HeadKind::Stylesheet, "a.css?v=1"},
                              {HeadKind::Stylesheet, "own.css"}},
                             read);
    // Absolute, scheme-relative and query-bearing addresses never reach the reader; only the plain
    // relative own.css does.
    EXPECT_EQ(asked, std::vector<std::string>{"own.css"});
}

// Agent text in the served tree is data: nothing in it ends the block or runs, and the block
// reads back as the same operations.
TEST(PageHead, TheServedTreeIsDataWhateverItsText) {
    // The texts would close or hide a script element, or carry bare angle brackets and ampersands.
    const Json ops =
        Json::array({Json::array({1, 7, "</script><script>alert(1)</script>"}),
                     Json::array({1, 8, "<!-- <script>"}), Json::array({1, 9, "a < b && c > d"})});
    const std::string block = first_tree_block(3, ops);
    const std::string open = R"(<script type="application/json" id="telmor-first-tree">)";
    ASSERT_TRUE(block.starts_with(open));
    ASSERT_TRUE(block.ends_with("</script>\n"));
    // Cuts the opening tag and the ten characters of "</script>\n", leaving the JSON text.
    const std::string text = block.substr(open.size(), block.size() - open.size() - 10);
    // With no '<' left the text can neither end the element nor open a comment, and the parse
    // below shows the escaping loses nothing.
    EXPECT_EQ(text.find('<'), std::string::npos) << text;
    EXPECT_EQ(Json::parse(text), (Json{{"served", 3}, {"ops", ops}}));
}

TEST(PageHead, ScriptsComeInsideThePageWhenTheirTextCanStandThere) {
    struct Case {
        const char* what;
        std::string page;
        std::string served;
        std::size_t sources;
    };
    // ends.js holds an upper-case closing tag and opens.js a comment opener before a script tag;
    // both must stay loads, as must missing.js, which the reader cannot find.
    const auto read = files({{"bridge.js", "run();"},
                             {"ends.js", "x = '</SCRIPT>';"},
                             {"opens.js", "x = '<!-- <script>';"},
                             {"vendor/lib.js", "lib();"}});
    // The last field counts the hashes reported, one per inlined script; the inlined element loses
    // its src, and text between elements is kept.
    const Case cases[] = {
        {"each read script inside, in place",
         "<body><script src=\"vendor/lib.js\"></script>\n<script "
         "src=\"bridge.js\"></script></body>",
         "<body><script>lib();</script>\n<script>run();</script></body>", 2},
        {"a text that would end or hide the element's end, or none, stays a load",
         "<script src=\"ends.js\"></script><script src=\"opens.js\"></script>"
         "<script src=\"missing.js\"></script>",
         "<script src=\"ends.js\"></script><script src=\"opens.js\"></script>"
         "<script src=\"missing.js\"></script>",
         0},
        {"a page without scripts stays as it is", "<p>bare</p>", "<p>bare</p>", 0},
    };
    for (const auto& c : cases) {
        const auto inlined = with_inline_scripts(c.page, read);
        EXPECT_EQ(inlined.html, c.served) << c.what;
        EXPECT_EQ(inlined.script_sources.size(), c.sources) << c.what;
    }
    // The source is the text's SHA-256, as the policy names it: "run();".
    EXPECT_EQ(with_inline_scripts("<script src=\"bridge.js\"></script>", read).script_sources,
              std::vector<std::string>{"'sha256-vUOElbTHLp1UxxGV/I6teJfpCV5vgaasYjEhPKN2fqQ='"});
}

TEST(PageHead, ThePolicyAllowsExactlyTheScriptsInsideThePage) {
    struct Case {
        const char* what;
        std::string policy;
        std::vector<std::string> sources;
        std::string allowed;
    };
    // Hashes are appended to the script-src directive matched by its whole name, so x-script-src
    // is passed over; without one, "script-src 'self'" and the hashes are added after "; ". An
    // empty list leaves the policy as it was.
    const Case cases[] = {
        {"added to script-src, the rest kept",
         "default-src 'self'; script-src 'self'; style-src 'self'",
         {"'sha256-a'", "'sha256-b'"},
         "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self'"},
        {"script-src last", "script-src 'self'", {"'sha256-a'"}, "script-src 'self' 'sha256-a'"},
        {"a directive that only ends in the name is not it",
         "x-script-src 'none'; script-src 'self'",
         {"'sha256-a'"},
         "x-script-src 'none'; script-src 'self' 'sha256-a'"},
        {"none: one is added",
         "default-src 'self'",
         {"'sha256-a'"},
         "default-src 'self'; script-src 'self' 'sha256-a'"},
        {"no scripts: unchanged", "script-src 'self'", {}, "script-src 'self'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy_allowing_scripts(c.policy, c.sources), c.allowed) << c.what;
}

}  // namespace
}  // namespace telmor::platform
