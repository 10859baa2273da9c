/*
 * Tests the WebSocket frame handling. decode_ws_message turns a frame's text into a WsMessage with
 * type, request_id and optional data, or refuses it, optionally filling an error text.
 * parse_ws_message then maps that message to a ChatEvent variant, debug_text prints events, and
 * the *_frame functions build the outgoing text. Decoding comes first, so refusals are checked on
 * the decoder alone, while the mapping cases start from frames that already decoded.
 */
#include "api/ws_decode.hpp"

#include <gtest/gtest.h>

#include "api/ws_frames.hpp"

namespace telmor::api {
namespace {

using namespace events;

TEST(DecodeWsMessage, WhatDoesNotDecode) {
    // Each is refused: text that is not JSON, a top-level array, a frame missing type or
    // request_id (even a pong), a non-string type, a null request_id, a top-level key given twice,
    // and empty input.
    const char* frames[] = {
        "not json",
        R"(["chunk","r"])",
        R"({"type":"pong"})",
        R"({"request_id":"r"})",
        R"({"type":1,"request_id":"r"})",
        R"({"type":"chunk","request_id":null})",
        R"({"type":"chunk","type":"done","request_id":"r"})",
        R"({"type":"chunk","request_id":"a","request_id":"b"})",
        "",
    };
    for (const char* f : frames) {
        EXPECT_FALSE(decode_ws_message(f).has_value()) << f;
    }
}

// Frames that nest deeper than any real event are refused whole, with a reason: the tool input's
// dump and the metadata's copy once overflowed the stack on them.
TEST(DecodeWsMessage, RefusesFramesNestedDeeperThanAnyEvent) {
    // Builds `levels` opening brackets and then as many closing ones, which is an array nested
    // that deep.
    const auto nest = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // Counting the outer object and data, the chunk frame is 127 + 2 = 129 levels deep and is
    // refused, while the accepted frame below is 126 + 2 = 128; the first two are far past either.
    const std::string deep_frames[] = {
        R"({"type":"event","request_id":"r","data":{"kind":"tool_call_start","input":)" +
            nest(75000) + "}}",
        R"({"type":"event","request_id":"","data":{"kind":"new_message","metadata":)" +
            nest(65000) + "}}",
        R"({"type":"chunk","request_id":"r","data":{"text":"x","extra":)" + nest(127) + "}}",
    };
    for (const auto& frame : deep_frames) {
        std::string error;
        EXPECT_FALSE(decode_ws_message(frame, &error).has_value()) << frame.substr(0, 80);
        EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
    }
    // As deep as an event may be: decoded, and its event can be printed.
    auto m = decode_ws_message(
        R"({"type":"event","request_id":"r","data":{"kind":"tool_call_start","input":)" +
        nest(126) + "}}");
    ASSERT_TRUE(m);
    // The printed ToolStart carries the input serialised again, so its innermost brackets show up
    // in the text.
    EXPECT_NE(debug_text(parse_ws_message(std::move(*m))).find("[[[]]]"), std::string::npos);
}

TEST(DecodeWsMessage, KeepsFieldsAndTreatsNullDataAsAbsent) {
    // An unknown top-level key such as other is ignored, and an empty request_id is kept as given
    // rather than refused.
    auto m = decode_ws_message(R"({"type":"chunk","request_id":"","data":{"text":"x"},"other":1})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, "chunk");
    EXPECT_EQ(m->request_id, "");
    EXPECT_EQ(m->data, (Json{{"text", "x"}}));
    auto n = decode_ws_message(R"({"type":"done","request_id":"r","data":null})");
    ASSERT_TRUE(n);
    EXPECT_FALSE(n->data.has_value());
    // Nested keys given twice are the payload's business.
    EXPECT_TRUE(
        decode_ws_message(R"({"type":"chunk","request_id":"r","data":{"text":"a","text":"b"}})"));
}

// Decodes and parses one frame. A frame that fails to decode records a test failure but still
// yields the event for a default WsMessage, so the comparison that follows can report it as well.
ChatEvent decode(const char* text) {
    auto m = decode_ws_message(text);
    EXPECT_TRUE(m) << text;
    return parse_ws_message(m ? std::move(*m) : WsMessage{});
}

TEST(ParseWsMessage, FramesToEvents) {
    struct Case {
        const char* frame;
        ChatEvent expected;
    };
    // Wrong-typed fields fall back to defaults rather than failing: a non-string text gives an
    // empty chunk, a non-string message gives Unknown error, and type is matched case-sensitively,
    // so Done is unknown while result maps to Done. Tool input is serialised again with its keys
    // sorted, so a null input gives the text null and only an absent input gives an empty string.
    // duration_ms is kept only as a non-negative integer up to the largest unsigned 64-bit value,
    // success only as a bool and result only as a string.
    const Case cases[] = {
        {R"({"type":"chunk","request_id":"r","data":{"text":"hi"}})", Chunk{"r", "hi"}},
        {R"({"type":"chunk","request_id":"r","data":{"text":5}})", Chunk{"r", ""}},
        {R"({"type":"chunk","request_id":"r"})", Chunk{"r", ""}},
        {R"({"type":"done","request_id":""})", Done{""}},
        {R"({"type":"done","request_id":"r","data":{"anything":[1]}})", Done{"r"}},
        {R"({"type":"result","request_id":"r"})", Done{"r"}},
        {R"({"type":"pong","request_id":""})", Pong{}},
        {R"({"type":"error","request_id":"r","data":{"message":"boom"}})", Error{"r", "boom"}},
        {R"({"type":"error","request_id":"r","data":{"message":42}})", Error{"r", "Unknown error"}},
        {R"({"type":"error","request_id":"r"})", Error{"r", "Unknown error"}},
        {R"({"type":"Done","request_id":"r"})", Error{"r", "Unknown message type: Done"}},
        {R"({"type":"event","request_id":"r"})", Error{"r", "Unknown event kind: "}},
        {R"({"type":"event","request_id":"r","data":{"kind":7}})",
         Error{"r", "Unknown event kind: "}},
        {R"({"type":"event","request_id":"r","data":{"kind":"other"}})",
         Error{"r", "Unknown event kind: other"}},
        {R"({"type":"event","request_id":"r","data":{"kind":"tool_call_start","tool_name":"Bash","input":"ls"}})",
         ToolStart{"r", "Bash", "\"ls\""}},
        {R"({"type":"event","request_id":"r","data":{"kind":"tool_call_start","input":{"z":1,"a":[true]}}})",
         ToolStart{"r", "", R"({"a":[true],"z":1})"}},
        {R"({"type":"event","request_id":"r","data":{"kind":"tool_call_start","input":null}})",
         ToolStart{"r", "", "null"}},
        {R"({"type":"event","request_id":"r","data":{"kind":"tool_call_start"}})",
         ToolStart{"r", "", ""}},
        {R"({"type":"event","request_id":"r","data":{"kind":"tool_call_end","tool_name":"Read","duration_ms":12,"success":true,"result":"ok"}})",
         ToolEnd{"r", "Read", 12, true, "ok"}},
        {R"({"type":"event","request_id":"r","data":{"kind":"tool_call_end","duration_ms":12.5,"success":"true","result":{"a":1}}})",
         ToolEnd{"r", "", 0, false, std::nullopt}},
        {R"({"type":"event","request_id":"r","data":{"kind":"tool_call_end","duration_ms":-3}})",
         ToolEnd{"r", "", 0, false, std::nullopt}},
        {R"({"type":"event","request_id":"r","data":{"kind":"tool_call_end","duration_ms":18446744073709551615}})",
         ToolEnd{"r", "", 18446744073709551615ull, false, std::nullopt}},
        {R"({"type":"event","request_id":"r","data":{"kind":"status_change","from":"idle","to":"busy"}})",
         StatusChange{"r", "idle", "busy"}},
        {R"({"type":"event","request_id":"r","data":{"kind":"new_message","session_id":"s","message_id":"m","role":"assistant","content":"c","agent_id":null,"thread_id":"t","metadata":null}})",
         NewMessage{"s", "m", "assistant", "c", std::nullopt, "t", Json(nullptr)}},
        {R"({"type":"event","request_id":"r","data":{"kind":"new_message"}})",
         NewMessage{"", "", "", "", std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        // The frame is decoded a second time only to print what it gave when the comparison fails.
        EXPECT_EQ(decode(c.frame), c.expected)
            << c.frame << " gave " << debug_text(decode(c.frame));
    }
}

// Strings are quoted with their inner quotes escaped, an absent optional prints as None, and
// variants without fields print as their bare name.
TEST(DebugText, NamesTheVariantAndQuotesStrings) {
    EXPECT_EQ(debug_text(Chunk{"r", "a\"b"}), R"(Chunk { request_id: "r", text: "a\"b" })");
    EXPECT_EQ(
        debug_text(ToolEnd{"r", "t", 3, true, std::nullopt}),
        R"(ToolEnd { request_id: "r", tool_name: "t", duration_ms: 3, success: true, result: None })");
    EXPECT_EQ(debug_text(Pong{}), "Pong");
    EXPECT_EQ(debug_text(Connected{}), "Connected");
}

// Keys come out sorted at every level, an empty message_id is still sent as an empty string, and
// attachments appear only when the list is non-empty.
TEST(OutgoingFrames, ExactText) {
    EXPECT_EQ(
        chat_send_frame("s1", "hello \"you\"", "", {}, "r1"),
        R"({"action":"chat.send","params":{"message":"hello \"you\"","message_id":"","session_id":"s1"},"request_id":"r1","type":"action"})");
    EXPECT_EQ(
        chat_send_frame("s", "m", "id", {Json{{"path", "/a"}, {"name", "a"}}}, "r"),
        R"({"action":"chat.send","params":{"attachments":[{"name":"a","path":"/a"}],"message":"m","message_id":"id","session_id":"s"},"request_id":"r","type":"action"})");
    EXPECT_EQ(cancel_frame("r9"), R"({"request_id":"r9","type":"cancel"})");
    EXPECT_EQ(ping_frame(), R"({"type":"ping"})");
}

}  // namespace
}  // namespace telmor::api
