/*
 * Tests the session-history helpers and the load-generation counters. It covers how an assistant
 * message gets an agent label and how an agent's history answer becomes messages or an error text.
 * It also covers how loaded history merges with state already held for the session, and when a
 * load's error banner is cleared. The merge and banner cases model an answer that arrives after
 * the user has already acted. The generation cases show that only the latest begin counts as
 * current.
 */
#include "components/sidebar/session_history.hpp"

#include <gtest/gtest.h>

#include "base/load_generation.hpp"

namespace telmor::components {
namespace {

// Builds an assistant message whose agent id and metadata vary; a null metadata pointer leaves
// metadata unset.
api::ChatMessage message(std::optional<std::string> agent_id, const char* metadata) {
    api::ChatMessage m;
    m.id = "m1";
    m.session_id = "s";
    m.role = "assistant";
    m.content = "hello";
    m.agent_id = std::move(agent_id);
    if (metadata)
        m.metadata = Json::parse(metadata);
    return m;
}

// Builds a bare user message known only by its id, which is all the merge checks compare.
chat::UiMessage ui(const char* id) {
    chat::UiMessage m;
    m.id = id;
    m.role = "user";
    return m;
}

std::vector<std::string> ids(const chat::SessionState& state) {
    std::vector<std::string> out;
    for (const auto& m : state.messages)
        out.push_back(m.id);
    return out;
}

// A label needs an agent id and a "pattern" key in metadata, whatever its value (null, a string or
// a number). The id is cut to at most 8 bytes without splitting a UTF-8 character, so "abcdefghij"
// gives "abcdefgh". "ab" plus two 3-byte euro signs fills exactly 8 bytes and stays whole.
TEST(SessionHistory, AgentLabelIsCutAtACharacterBoundary) {
    const struct {
        std::optional<std::string> agent_id;
        const char* metadata;
        std::optional<std::string> label;
    } cases[] = {
        {"abcdefghij", R"({"pattern":null})", "Agent abcdefgh"},
        {"abcde", R"({"pattern":"x"})", "Agent abcde"},
        // "é" takes bytes 8 and 9: the label stops before it rather than inside it.
        {"abcdefg\u00e9xyz", R"({"pattern":1})", "Agent abcdefg"},
        {"ab\u20ac\u20acxyz", R"({"pattern":1})", "Agent ab\u20ac\u20ac"},
        {"abcdefghij", R"({"other":1})", std::nullopt},
        {"abcdefghij", nullptr, std::nullopt},
        {std::nullopt, R"({"pattern":1})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agent_label(message(c.agent_id, c.metadata)), c.label);
}

TEST(SessionHistory, ReadingTheAnswer) {
    using R = util::Result<api::ActionResponse>;
    // The error defaults to empty so only the failure rows need to set it.
    auto with = [](bool success, const char* data, std::optional<std::string> error = {}) {
        api::ActionResponse a;
        a.success = success;
        if (data)
            a.data = Json::parse(data);
        a.error = std::move(error);
        return R(a);
    };
    const char* one =
        R"({"messages":[{"id":"a","session_id":"s","role":"user","content":"hi","created_at":"t"}]})";
    // A count means success with that many messages. The failure text is the expected error
    // prefix, since parse errors go on with the parser's own detail.
    const struct {
        R outcome;
        std::optional<std::size_t> count;
        const char* failure;
    } cases[] = {
        {with(true, one), 1, ""},
        {with(true, R"({})"), 0, ""},
        {with(true, R"([])"), 0, ""},
        {with(true, R"({"messages":{}})"), std::nullopt, "Failed to parse messages: "},
        {with(true, R"({"messages":[{"id":"a"}]})"), std::nullopt, "Failed to parse messages: "},
        {with(true, nullptr), std::nullopt, "No data"},
        {with(false, nullptr, "no such session"), std::nullopt, "no such session"},
        {with(false, nullptr), std::nullopt, "Unknown error"},
        {util::fail("Send failed: x"), std::nullopt, "Send failed: x"},
    };
    for (const auto& c : cases) {
        auto read = read_history(c.outcome);
        // Asserting first keeps a row with the wrong outcome kind from reading a size or error
        // from the wrong side of the Result.
        ASSERT_EQ(read.ok(), c.count.has_value()) << c.failure;
        if (read.ok())
            EXPECT_EQ(read->size(), *c.count);
        else
            EXPECT_TRUE(read.error().starts_with(c.failure)) << read.error();
    }
}

// With no stored state, the loaded messages make a new state with no stream running and an empty
// draft.
TEST(SessionHistory, LoadWithoutStoredStateGivesAFreshState) {
    auto state = merge_history(std::nullopt, {ui("a"), ui("b")});
    EXPECT_EQ(ids(state), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(state.is_streaming);
    EXPECT_TRUE(state.draft.empty());
}

// The stored state has "b", which the history also holds, plus two messages added after the load
// began. The merge puts the history first and lists "b" once. The later messages follow, and the
// streaming flag, request id, draft and queue are left untouched.
TEST(SessionHistory, LoadArrivingAfterASendKeepsTheSentMessage) {
    chat::SessionState stored;
    stored.messages = {ui("b"), ui("sent"), ui("reply-placeholder")};
    stored.is_streaming = true;
    stored.current_request_id = "req-1";
    stored.draft = "half typed";
    stored.queued = {chat::QueuedMessage{"next", {}, "q1"}};
    auto merged = merge_history(stored, {ui("a"), ui("b")});
    EXPECT_EQ(ids(merged), (std::vector<std::string>{"a", "b", "sent", "reply-placeholder"}));
    EXPECT_TRUE(merged.is_streaming);
    EXPECT_EQ(merged.current_request_id, "req-1");
    EXPECT_EQ(merged.draft, "half typed");
    EXPECT_EQ(merged.queued.size(), 1u);
}

// A banner is cleared only when it equals the load's own error text. Another error, or no own
// error, leaves the banner as it is, and no banner stays none.
TEST(SessionHistory, BannerIsClearedOnlyOfItsOwnError) {
    const std::optional<std::string> own = "Failed to load history: gone";
    EXPECT_EQ(banner_after_success(own, own), std::nullopt);
    EXPECT_EQ(banner_after_success("Send failed", own), "Send failed");
    EXPECT_EQ(banner_after_success("Send failed", std::nullopt), "Send failed");
    EXPECT_EQ(banner_after_success(std::nullopt, own), std::nullopt);
}

// Each begin makes earlier tokens stale. Keyed generations only supersede within one key, and a
// key never begun is not current even for token 1.
TEST(LoadGeneration, OnlyTheLatestStartIsCurrent) {
    LoadGeneration loads;
    auto first = loads.begin();
    auto second = loads.begin();
    EXPECT_FALSE(loads.is_current(first));
    EXPECT_TRUE(loads.is_current(second));

    KeyedLoadGeneration<std::string> keyed;
    auto a1 = keyed.begin("a");
    auto b1 = keyed.begin("b");
    EXPECT_TRUE(keyed.is_current("a", a1)) << "another key does not supersede";
    auto a2 = keyed.begin("a");
    EXPECT_FALSE(keyed.is_current("a", a1));
    EXPECT_TRUE(keyed.is_current("a", a2));
    EXPECT_TRUE(keyed.is_current("b", b1));
    EXPECT_FALSE(keyed.is_current("c", 1));
}

}  // namespace
}  // namespace telmor::components
