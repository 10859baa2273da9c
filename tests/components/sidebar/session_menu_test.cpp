/*
 * Tests the session menu's helpers: the script that copies text to the clipboard, the inline style
 * that places the menu, and the export, context and delete requests. The clipboard checks cut the
 * string literal out of the generated script and parse it back as JSON. Any text must therefore
 * round-trip exactly and reach the page as ASCII only.
 */
#include "components/sidebar/session_menu.hpp"

#include <gtest/gtest.h>

namespace telmor::components {
namespace {

using std::string_literals::operator""s;

// The literal inside writeText(...), read back as JSON: what the page's script engine reads.
std::string copied_text(const std::string& script) {
    // The script must start with the writeText call. rfind takes the last ").then(" so the same
    // characters inside the copied text cannot end the literal early.
    const std::string head = "navigator.clipboard.writeText(";
    EXPECT_TRUE(script.starts_with(head)) << script;
    auto end = script.rfind(").then(");
    EXPECT_NE(end, std::string::npos) << script;
    auto literal = script.substr(head.size(), end - head.size());
    // Only ASCII reaches the page, so line separators cannot end the literal in any engine.
    for (char c : literal)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << script;
    return Json::parse(literal).get<std::string>();
}

// The cases cover template-literal syntax, both quote kinds and a closing script tag, control
// characters and U+2028/U+2029. They also cover 2-, 3- and 4-byte characters, an embedded NUL
// (kept by the s suffix) and empty text.
TEST(SessionMenu, ClipboardScriptCopiesAnyTextExactly) {
    const std::string texts[] = {
        "plain",
        "back`tick ${alert(1)} \\ slash",
        "quote\" and ' and </script>",
        "line\nbreak\r\ttab \u2028\u2029",
        "\u00e9\u20ac\U0001F600",
        "nul\0inside"s,
        "",
    };
    for (const auto& text : texts)
        EXPECT_EQ(copied_text(clipboard_script(text)), text);
}

// The invalid byte 0xff becomes U+FFFD while its neighbours survive. The literal is split so the
// hex escape does not swallow the "b".
TEST(SessionMenu, IllFormedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(copied_text(clipboard_script("a\xff"
                                           "b")),
              "a\uFFFD"
              "b");
}

// Coordinates are written in shortest decimal form, with no exponent even for 1e7 and no trailing
// zeros.
TEST(SessionMenu, MenuStyleWritesCoordinatesPlainly) {
    const struct {
        double x, y;
        const char* style;
    } cases[] = {
        {100.0, 100.5, "left:100px;top:100.5px;"},
        {120, 87.5, "left:120px;top:87.5px;"},
        {0, 1e7, "left:0px;top:10000000px;"},
        {0.25, -3, "left:0.25px;top:-3px;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu_style(c.x, c.y), c.style);
}

// Each request carries the session id as its only parameter.
TEST(SessionMenu, RequestsNameTheSession) {
    EXPECT_EQ(export_request("s1"), (AgentRequest{"chat.export", Json{{"session_id", "s1"}}}));
    EXPECT_EQ(context_request("s1"), (AgentRequest{"chat.context", Json{{"session_id", "s1"}}}));
    EXPECT_EQ(delete_session_request("s1"),
              (AgentRequest{"chat.sessions.delete", Json{{"session_id", "s1"}}}));
}

}  // namespace
}  // namespace telmor::components
