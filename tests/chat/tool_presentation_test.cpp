/*
 * Checks how tool calls are presented. A short name is taken from the raw tool name and given a
 * display name. A call is classed as shown, secondary or hidden, a one-line detail comes from its
 * JSON input, and the intent is read with its symbol.
 */
#include "chat/tools/presentation.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace telmor::chat {
namespace {

// Wraps a literal as a present tool input.
std::optional<std::string> in(const char* json) {
    return std::string(json);
}

TEST(ToolPresentationTest, ShortAndDisplayNames) {
    struct Case {
        std::string_view name, short_name, display;
    };
    // A colon ends the name, so "shell: ls -la" becomes "shell". Names with "__" keep only the
    // text after the last one, which is empty for "weird__". Display names come from a
    // case-sensitive table, and anything else shows its short name.
    const Case cases[] = {
        {"shell:", "shell", "Shell"},
        {"shell: ls -la", "shell", "Shell"},
        {"shell:ls", "shell", "Shell"},
        {"shell", "shell", "Shell"},
        {"shel", "shel", "shel"},
        {"mcp__server__read_file", "read_file", "Read"},
        {"lsp__lsp_hover", "lsp_hover", "lsp_hover"},
        {"weird__", "", ""},
        {"transition_step", "transition_step", "Next step"},
        {"Read_file", "Read_file", "Read_file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(short_tool_name(c.name), c.short_name);
        EXPECT_EQ(human_tool_name(short_tool_name(c.name)), c.display);
    }
}

TEST(ToolPresentationTest, VisibilityByNameAndByAction) {
    struct Case {
        std::string_view short_name;
        std::optional<std::string> input;
        ToolVisibility expected;
    };
    // Name matching is case-sensitive. For execute_action the "action" string decides, and input
    // that is missing, unparsable, empty or not a string leaves it Secondary. "telmor.logs.query"
    // is hidden but "telmor.logs.query.more" is Secondary, so that action does not match longer
    // ones by prefix.
    const Case cases[] = {
        {"Task", std::nullopt, ToolVisibility::Hidden},
        {"task", std::nullopt, ToolVisibility::Shown},
        {"clear_project_focus", std::nullopt, ToolVisibility::Hidden},
        {"lsp_hover", std::nullopt, ToolVisibility::Secondary},
        {"lsp_workspace_symbols", std::nullopt, ToolVisibility::Secondary},
        {"", std::nullopt, ToolVisibility::Shown},
        {"read_file", std::nullopt, ToolVisibility::Shown},
        {"execute_action", std::nullopt, ToolVisibility::Secondary},
        {"execute_action", in("not json"), ToolVisibility::Secondary},
        {"execute_action", in(R"({"action":""})"), ToolVisibility::Secondary},
        {"execute_action", in(R"({"action":5})"), ToolVisibility::Secondary},
        {"execute_action", in(R"({"action":"git.commit"})"), ToolVisibility::Shown},
        {"execute_action", in(R"({"action":"git.status"})"), ToolVisibility::Secondary},
        {"execute_action", in(R"({"action":"git.statuses"})"), ToolVisibility::Secondary},
        {"execute_action", in(R"({"action":"github.pr.list"})"), ToolVisibility::Shown},
        {"execute_action", in(R"({"action":"telmor.documents.get"})"), ToolVisibility::Shown},
        {"execute_action", in(R"({"action":"stats."})"), ToolVisibility::Hidden},
        {"execute_action", in(R"({"action":"telmor.stats.daily"})"), ToolVisibility::Hidden},
        {"execute_action", in(R"({"action":"telmor.logs.query"})"), ToolVisibility::Hidden},
        {"execute_action", in(R"({"action":"telmor.logs.query.more"})"), ToolVisibility::Secondary},
        {"execute_action", in(R"({"action":"fs.tree"})"), ToolVisibility::Secondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.short_name) + " " + c.input.value_or("<none>"));
        EXPECT_EQ(tool_visibility(c.short_name, c.input), c.expected);
    }
}

TEST(ToolPresentationTest, DetailTakesTheFirstTextMemberTrimmedAndCut) {
    const std::string path60(60, 'a');
    const std::string path61(61, 'b');
    // 31 two-byte characters (62 bytes): the 29th would end at byte 58, so the cut keeps 28.
    std::string wide;
    for (int i = 0; i < 31; ++i)
        wide += "é";
    struct Case {
        std::optional<std::string> input;
        std::string expected;
    };
    // Only some keys count: in {"command":"ls","path":"/a"} the path wins over the earlier command
    // string. Non-objects and bad JSON give "". Trimmed text of up to 60 bytes stays whole, while
    // longer text keeps 57 bytes and adds "…", which is three bytes in UTF-8, for 60 in all.
    const Case cases[] = {
        {std::nullopt, ""},
        {in("{bad"), ""},
        {in(R"(["path"])"), ""},
        {in(R"({"path":1,"query":"find me"})"), "find me"},
        {in(R"({"command":"ls","path":"/a"})"), "/a"},
        {in(R"({"url":"  http://x  "})"), "http://x"},
        {in(R"({"other":"x"})"), ""},
        {Json{{"path", path60}}.dump(), path60},
        {Json{{"path", path61}}.dump(), std::string(57, 'b') + "…"},
        {Json{{"path", "   " + path60 + "\n"}}.dump(), path60},
        {Json{{"path", wide}}.dump(), wide.substr(0, 56) + "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.value_or("<none>"));
        EXPECT_EQ(tool_call_detail(c.input), c.expected);
    }
}

TEST(ToolPresentationTest, IntentAndItsSymbol) {
    EXPECT_EQ(extract_intent(in(R"({"intent":"fix","intent_note":"typo"})")),
              (ToolIntent{"fix", "typo"}));
    // A non-string intent reads as empty while the note is still read. Unparsable or absent input
    // gives an empty ToolIntent.
    EXPECT_EQ(extract_intent(in(R"({"intent":3,"intent_note":"n"})")), (ToolIntent{"", "n"}));
    EXPECT_EQ(extract_intent(in("nope")), ToolIntent{});
    EXPECT_EQ(extract_intent(std::nullopt), ToolIntent{});
    EXPECT_EQ(intent_icon("fix"), "✶");
    EXPECT_EQ(intent_icon("locate_reference"), "◎");
    // Icons are looked up case-sensitively, and an unknown or empty intent has none.
    EXPECT_EQ(intent_icon("Fix"), "");
    EXPECT_EQ(intent_icon(""), "");
}

}  // namespace
}  // namespace telmor::chat
