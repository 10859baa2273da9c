/*
 * Checks that segments_from_history cuts a message's content into text segments and tool-call
 * segments at the offsets listed under "tool_events" in its metadata, and that each tool-call
 * field is read only when its JSON value has the expected kind. describe flattens a segment list
 * into one string, so each table case compares a single expected string. events wraps a JSON array
 * as that metadata object.
 */
#include "chat/state/history.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace telmor::chat {
namespace {

// "T(text)" for a text segment, "C(name:status)" for a tool call.
std::string describe(const std::vector<MessageSegment>& segments) {
    std::ostringstream out;
    for (const auto& seg : segments) {
        if (const auto* t = std::get_if<TextSegment>(&seg)) {
            out << "T(" << t->text << ")";
        } else {
            // Anything that is not a text segment is read as a tool call.
            const auto& c = std::get<ToolCallSegment>(seg);
            // The status enum is printed as its integer value, so "C(a:1)" is a call to tool a
            // with status 1.
            out << "C(" << c.tool_name << ':' << static_cast<int>(c.status) << ")";
        }
    }
    return out.str();
}

std::optional<Json> events(const char* array) {
    // Builds the metadata object, so a case gives only the array, for example "[]" for no events.
    return Json{{"tool_events", Json::parse(array)}};
}

TEST(HistoryTest, ContentIsCutAtTheToolEventOffsets) {
    struct Case {
        const char* name;
        std::string content;
        std::optional<Json> metadata;
        std::string expected;
    };
    // In the last case "é" takes two bytes in UTF-8, bytes 1 and 2 of "aéb", so offset 2 falls
    // inside it and the cut moves back to byte 1, giving "a" before the call and "éb" after it.
    const std::vector<Case> cases = {
        {"no metadata", "abc", std::nullopt, "T(abc)"},
        {"metadata not an object", "abc", Json::array(), "T(abc)"},
        {"no tool events", "abc", Json{{"x", 1}}, "T(abc)"},
        {"tool events not an array", "abc", Json{{"tool_events", "x"}}, "T(abc)"},
        {"empty tool events", "abc", events("[]"), "T(abc)"},
        {"two events", "abcdef",
         events(R"([{"text_offset":2,"tool_name":"a"},{"text_offset":4,"tool_name":"b"}])"),
         "T(ab)C(a:1)T(cd)C(b:1)T(ef)"},
        {"event at offset 0", "abc", events(R"([{"text_offset":0,"tool_name":"a"}])"),
         "C(a:1)T(abc)"},
        {"offset beyond the end, last event", "abc",
         events(R"([{"text_offset":9,"tool_name":"a"}])"), "C(a:1)"},
        {"missing or negative offset counts as 0", "abc",
         events(R"([{"text_offset":2},{"text_offset":-1,"tool_name":"b"}])"),
         "T(ab)C(:1)C(b:1)T(abc)"},
        {"status", "", events(R"([{"status":"failed"},{"status":"Failed"},{"status":1},{}])"),
         "C(:2)C(:1)C(:1)C(:1)"},
        {"offset inside a character moves to its start", "aéb",
         events(R"([{"text_offset":2,"tool_name":"x"}])"), "T(a)C(x:1)T(éb)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(segments_from_history(c.content, c.metadata)), c.expected);
    }
}

TEST(HistoryTest, ToolCallFieldsAreReadByKind) {
    const auto segments = segments_from_history(
        "x", events(R"([{"tool_name":"read_file","input":{"b":1,"a":"p"},"duration_ms":12,
                         "result":"ok"},
                        {"tool_name":5,"input":null,"duration_ms":-4,"result":{}},
                        {"duration_ms":1.5}])"));
    ASSERT_EQ(segments.size(), 4u);
    const auto& a = std::get<ToolCallSegment>(segments[0]);
    EXPECT_EQ(a.tool_name, "read_file");
    // The input object comes back re-serialized with its keys sorted, so {"b":1,"a":"p"} is
    // expected as {"a":"p","b":1}.
    EXPECT_EQ(a.input, R"({"a":"p","b":1})");
    EXPECT_EQ(a.duration_ms, 12u);
    EXPECT_EQ(a.result, "ok");
    const auto& b = std::get<ToolCallSegment>(segments[1]);
    EXPECT_EQ(b.tool_name, "");
    // A JSON null input becomes the text "null", while a missing input gives nullopt. A negative
    // or fractional duration, a non-string result and a non-string tool name each read as absent
    // or empty.
    EXPECT_EQ(b.input, "null");
    EXPECT_EQ(b.duration_ms, std::nullopt);
    EXPECT_EQ(b.result, std::nullopt);
    const auto& c = std::get<ToolCallSegment>(segments[2]);
    EXPECT_EQ(c.input, std::nullopt);
    EXPECT_EQ(c.duration_ms, std::nullopt);
}

}  // namespace
}  // namespace telmor::chat
