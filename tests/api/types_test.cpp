/*
 * Tests how API values go to and from JSON. An action request is written compactly, with sorted
 * keys and absent optional fields left out. Action responses, chat sessions and chat messages are
 * read either from an object by key or from an array by position. Two readers of an action
 * response are checked. One reads an already parsed value, where a repeated key already holds its
 * last value. The other reads raw text and rejects any field of the answer given twice. Failures
 * are matched by part of their message, usually the offending field's name.
 */
#include "api/types.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace telmor::api {
namespace {

using ::testing::HasSubstr;

TEST(ActionRequest, CompactSortedAndOptionalFieldsLeftOut) {
    Json params = Json::object();
    params["project_id"] = "p";
    // Inserted after project_id, yet expected first in the output, which shows the keys come out
    // sorted.
    params["model"] = "m";
    EXPECT_EQ(to_compact(to_json({"chat.sessions.create", params, std::nullopt})),
              R"({"action":"chat.sessions.create","params":{"model":"m","project_id":"p"}})");
    // Absent params and request_id are both omitted, while an empty params object is kept as {}.
    EXPECT_EQ(to_compact(to_json({"x", std::nullopt, std::nullopt})), R"({"action":"x"})");
    EXPECT_EQ(to_compact(to_json({"x", Json::object(), "r1"})),
              R"({"action":"x","params":{},"request_id":"r1"})");
}

TEST(ActionResponse, ReadsAnswers) {
    struct Case {
        const char* text;
        // Fields in order: success, data, error, duration_ms.
        ActionResponse expected;
    };
    const Case cases[] = {
        {R"({"success":true})", {true, std::nullopt, std::nullopt, std::nullopt}},
        {R"({"success":false,"error":"nope","data":null,"duration_ms":null})",
         {false, std::nullopt, "nope", std::nullopt}},
        {R"({"success":true,"data":{"a":1},"duration_ms":12,"extra":"ignored"})",
         {true, Json{{"a", 1}}, std::nullopt, 12}},
        {R"({"success":true,"data":[1,2],"error":null})",
         {true, Json::array({1, 2}), std::nullopt, std::nullopt}},
        {R"({"success":true,"duration_ms":18446744073709551615})",
         {true, std::nullopt, std::nullopt, 18446744073709551615ull}},
        // Positional form.
        {R"([false,{"k":"v"},"bad",5])", {false, Json{{"k", "v"}}, "bad", 5}},
        {R"([true])", {true, std::nullopt, std::nullopt, std::nullopt}},
        // A key given twice counts with its last value.
        {R"({"success":false,"success":true})", {true, std::nullopt, std::nullopt, std::nullopt}},
    };
    // From these rows, explicit nulls read as absent, unknown keys are ignored, and duration_ms
    // accepts the largest unsigned 64-bit value.
    for (const auto& c : cases) {
        auto r = read_action_response(Json::parse(c.text));
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
        EXPECT_EQ(*r, c.expected) << c.text;
    }
}

TEST(ActionResponse, RejectsWhatIsNotAnAnswer) {
    struct Case {
        const char* text;
        const char* message_part;
    };
    // Wrong types, a negative or fractional duration and a non-container are rejected; an empty
    // array is read positionally and so lacks `success`.
    const Case cases[] = {
        {R"({"data":1})", "missing field `success`"},
        {R"({"success":"true"})", "`success`"},
        {R"({"success":true,"error":5})", "`error`"},
        {R"({"success":true,"duration_ms":-3})", "duration_ms"},
        {R"({"success":true,"duration_ms":1.5})", "duration_ms"},
        {R"("text")", "expected struct"},
        {R"(null)", "expected struct"},
        {R"([])", "missing field `success`"},
    };
    for (const auto& c : cases) {
        auto r = read_action_response(Json::parse(c.text));
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_THAT(r.error(), HasSubstr(c.message_part)) << c.text;
    }
}

// The bytes of an HTTP answer: the socket's reading (a JSON value first) keeps the last of two
// equal keys, but a field of the answer given twice here makes the answer invalid.
TEST(ActionResponse, FromBytesAFieldGivenTwiceIsInvalid) {
    struct Case {
        const char* text;
        std::optional<ActionResponse> expected;
        const char* message_part;
    };
    const Case cases[] = {
        {R"({"success":false,"success":true})", std::nullopt, "duplicate field `success`"},
        {R"({"success":true,"data":1,"data":2})", std::nullopt, "duplicate field `data`"},
        {R"({"success":true,"error":null,"error":"x"})", std::nullopt, "duplicate field `error`"},
        {R"({"duration_ms":1,"success":true,"duration_ms":2})", std::nullopt,
         "duplicate field `duration_ms`"},
        // Keys that are not the answer's, and keys inside its data, are not its fields.
        {R"({"success":true,"extra":1,"extra":2})",
         ActionResponse{true, std::nullopt, std::nullopt, std::nullopt}, ""},
        {R"({"success":true,"data":{"k":1,"k":2}})",
         ActionResponse{true, Json{{"k", 2}}, std::nullopt, std::nullopt}, ""},
        {R"([true,{"success":1,"success":2}])",
         ActionResponse{true, Json{{"success", 2}}, std::nullopt, std::nullopt}, ""},
        {R"({"success":true,)", std::nullopt, "parse error"},
        {R"({"data":1})", std::nullopt, "missing field `success`"},
    };
    for (const auto& c : cases) {
        // Reads from raw text, so a malformed document fails with a parse error before any field
        // is checked.
        auto r = read_action_response_text(c.text);
        if (c.expected) {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
            EXPECT_EQ(*r, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_THAT(r.error(), HasSubstr(c.message_part)) << c.text;
        }
    }
}

// Fields in positional order: id, title, agent_model, agent_id, project_id, created_at,
// updated_at, as ChatSession is built below.
const Json full_session = {{"id", "s1"},       {"title", "T"},      {"agent_model", "claude"},
                           {"agent_id", "a"},  {"project_id", "p"}, {"created_at", "c"},
                           {"updated_at", "u"}};

TEST(ChatSessionRecord, ReadsFieldsAndOptionalNulls) {
    auto s = read_chat_session(full_session);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(*s, (ChatSession{"s1", "T", "claude", "a", "p", "c", "u"}));

    // A null title and a missing agent_id both read as nullopt.
    Json nulls = full_session;
    nulls["title"] = nullptr;
    nulls.erase("agent_id");
    auto n = read_chat_session(nulls);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n->title, std::nullopt);
    EXPECT_EQ(n->agent_id, std::nullopt);

    // Nulls are accepted positionally for title, agent_id and project_id.
    auto positional =
        read_chat_session(Json::array({"s2", nullptr, "m", nullptr, nullptr, "c", "u"}));
    ASSERT_TRUE(positional.ok());
    EXPECT_EQ(positional->id, "s2");
}

TEST(ChatSessionRecord, OneBadElementFailsTheList) {
    Json missing = full_session;
    missing.erase("updated_at");
    Json wrong_kind = full_session;
    wrong_kind["title"] = 3;
    // Each bad element sits second, after a good one, so the whole list fails rather than
    // returning the good prefix.
    for (const Json& bad : {missing, wrong_kind}) {
        auto list = read_chat_sessions(Json::array({full_session, bad}));
        EXPECT_FALSE(list.ok()) << bad.dump();
    }
    // Null is not a list, so reading it fails instead of giving an empty list.
    EXPECT_FALSE(read_chat_sessions(nullptr).ok());
    auto good = read_chat_sessions(Json::array({full_session, full_session}));
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good->size(), 2u);
}

TEST(ChatMessageRecord, RequiredAndOptionalFields) {
    const Json message = {
        {"id", "m"},         {"session_id", "s"}, {"role", "user"},       {"content", "hi"},
        {"created_at", "c"}, {"agent_id", "a"},   {"thread_id", nullptr}, {"metadata", {{"k", 1}}}};
    auto m = read_chat_message(message);
    ASSERT_TRUE(m.ok()) << m.error();
    // Expected order: id, session_id, role, content, metadata, agent_id, thread_id, created_at;
    // the null thread_id reads as nullopt.
    EXPECT_EQ(*m, (ChatMessage{"m", "s", "user", "hi", Json{{"k", 1}}, "a", std::nullopt, "c"}));
    // Each required key is removed in turn from the second element, and the list's error must name
    // that key.
    for (const char* key : {"id", "session_id", "role", "content", "created_at"}) {
        Json without = message;
        without.erase(key);
        auto r = read_chat_messages(Json::array({message, without}));
        ASSERT_FALSE(r.ok()) << key;
        EXPECT_THAT(r.error(), HasSubstr(key));
    }
}

}  // namespace
}  // namespace telmor::api
