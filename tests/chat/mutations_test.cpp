/*
 * Checks the functions that change a chat session's state: where push_message places a message,
 * how queued texts wait below a running answer, and how a turn ends through completion, cancel,
 * failure or disconnect. It also checks that the message id index stays correct across all of
 * these without rebuilding. The helpers msg and waiting build UiMessage values. marked, ids and
 * text_of flatten a SessionState so tests can compare whole lists. Every test works on a
 * SessionState: its messages, queued texts, status text, streaming flag, current request id, draft
 * and cancelled turns.
 */
#include "chat/state/mutations.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace telmor::chat {
namespace {

// A created time of 0 is the default, and the cancel test treats it as an answer with no known
// start.
UiMessage msg(std::string id, std::string role, bool streaming = false, std::uint64_t created = 0) {
    UiMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.is_streaming = streaming;
    m.created_at = created;
    return m;
}

// A user message flagged as waiting, the shape queue_message gives to texts held back during a
// running answer.
UiMessage waiting(std::string id) {
    UiMessage m = msg(std::move(id), "user");
    m.waiting = true;
    return m;
}

// Ids, with "*" for the streaming message and "?" for a waiting one.
std::vector<std::string> marked(const SessionState& s) {
    std::vector<std::string> out;
    for (const auto& m : s.messages)
        out.push_back(m.id + (m.is_streaming ? "*" : "") + (m.waiting ? "?" : ""));
    return out;
}

std::vector<std::string> ids(const SessionState& s) {
    std::vector<std::string> out;
    for (const auto& m : s.messages)
        out.push_back(m.id);
    return out;
}

std::string text_of(const UiMessage& m) {
    // Assumes the first segment is a TextSegment, since std::get throws on any other alternative.
    // A message with no segments gives "".
    return m.segments.empty() ? "" : std::get<TextSegment>(m.segments.front()).text;
}

// push_message goes above a streaming assistant answer and above any waiting texts. After a
// finished message with nothing waiting, it is appended.
TEST(MutationsTest, PushMessageGoesInFrontOfTheRunningAnswerAndTheWaitingTexts) {
    struct Case {
        const char* name;
        std::vector<UiMessage> start;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {"new"}},
        {"streaming last", {msg("a", "user"), msg("p", "assistant", true)}, {"a", "new", "p"}},
        {"finished last", {msg("a", "user"), msg("p", "assistant")}, {"a", "p", "new"}},
        {"streaming answer with texts waiting below",
         {msg("a", "user"), msg("p", "assistant", true), waiting("q1"), waiting("q2")},
         {"a", "new", "p", "q1", "q2"}},
        {"texts still waiting after a cancel",
         {msg("a", "user"), msg("p", "assistant"), waiting("q1")},
         {"a", "p", "new", "q1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionState s;
        s.messages = c.start;
        // This overload works on the bare message vector. The one used in the next test takes the
        // SessionState, so it can keep the id index up to date as well.
        push_message(s.messages, "s1", msg("new", "user"));
        EXPECT_EQ(ids(s), c.expected);
    }
}

// The id index follows every mutation that adds or removes a message, without reading the list
// again: after each step it knows exactly the ids the list holds.
TEST(MutationsTest, TheIdIndexFollowsEveryMutationWithoutReadingTheListAgain) {
    struct Step {
        const char* name;
        std::function<void(SessionState&)> apply;
    };
    const std::vector<Step> steps = {
        {"push_message", [](SessionState& s) { push_message(s, "s1", msg("pushed", "user")); }},
        {"add_user_message", [](SessionState& s) { add_user_message(s, "s1", "hi", "u2", 5); }},
        {"start_streaming", [](SessionState& s) { start_streaming(s, "s1", "r1", 5); }},
        {"queue_message", [](SessionState& s) { queue_message(s, "s1", "later"); }},
        {"queue_message again", [](SessionState& s) { queue_message(s, "s1", "even later"); }},
        {"push_message in front of the answer",
         [](SessionState& s) { push_message(s, "s1", msg("broadcast", "assistant")); }},
        {"complete_turn, then the next queued turn",
         [](SessionState& s) {
             // complete_turn hands back the oldest queued text, and start_queued_turn opens its
             // answer under that text's message id.
             auto next = complete_turn(s, 9);
             ASSERT_TRUE(next);
             start_queued_turn(s, "r2", next->message_id, 9);
         }},
        {"end_turn_on_disconnect (a queued text leaves the list)",
         [](SessionState& s) { end_turn_on_disconnect(s, 12); }},
        {"a duplicate id from a faulty history, then pushed again",
         [](SessionState& s) { push_message(s, "s1", msg("pushed", "user")); }},
    };
    // Messages are assigned directly here, so the first contains call builds the index.
    // entries_indexed records how many entries that took, and the count must not change after any
    // later step.
    SessionState s;
    s.messages = {msg("h1", "user"), msg("h2", "assistant")};
    EXPECT_TRUE(s.message_ids.contains(s.messages, "h1"));  // indexed once, here
    const std::size_t indexed = s.message_ids.entries_indexed();
    std::vector<std::string> seen_ids;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(s);
        for (const auto& m : s.messages) {
            EXPECT_TRUE(s.message_ids.contains(s.messages, m.id)) << m.id;
            seen_ids.push_back(m.id);
        }
        // seen_ids keeps every id ever shown, so an id that has since left the list must now
        // report false.
        for (const auto& id : seen_ids) {
            const bool held = std::any_of(s.messages.begin(), s.messages.end(),
                                          [&](const UiMessage& m) { return m.id == id; });
            EXPECT_EQ(s.message_ids.contains(s.messages, id), held) << id;
        }
        EXPECT_FALSE(s.message_ids.contains(s.messages, "never"));
        // An unchanged count shows that each mutation updated the index in place and never re-read
        // the list.
        EXPECT_EQ(s.message_ids.entries_indexed(), indexed);
    }
    // The disconnect took the one text still queued out of the list.
    EXPECT_TRUE(std::any_of(seen_ids.begin(), seen_ids.end(), [&](const std::string& id) {
        return !s.message_ids.contains(s.messages, id);
    }));

    // A list replaced or filled without the mutations is indexed again on the next lookup.
    s.messages = {msg("x", "user")};
    // The list changed length behind the index's back, so this lookup rebuilds it, and "h1" is
    // gone.
    EXPECT_TRUE(s.message_ids.contains(s.messages, "x"));
    EXPECT_FALSE(s.message_ids.contains(s.messages, "h1"));
    s.messages = {msg("y", "user")};  // same length: only reset() tells
    // reset forces the next lookup to rebuild, which a list of unchanged length would not trigger
    // by itself.
    s.message_ids.reset();
    EXPECT_TRUE(s.message_ids.contains(s.messages, "y"));
    EXPECT_FALSE(s.message_ids.contains(s.messages, "x"));
}

TEST(MutationsTest, QueuedTextsWaitBelowTheRunningAnswerAndKeepTheirAttachments) {
    SessionState s;
    s.draft = "typing";
    add_user_message(s, "s1", "first", "u1", 1000);
    start_streaming(s, "s1", "r1", 1000);
    // add_user_message then start_streaming leaves the status at "Thinking...", makes r1 the
    // current request and clears the draft.
    EXPECT_EQ(s.status_text, "Thinking...");
    EXPECT_EQ(s.current_request_id, "r1");
    EXPECT_EQ(s.draft, "");

    const std::vector<AttachedFile> files = {{"/tmp/a.txt", "a.txt"}};
    // Attachments given to queue_message travel with the queued entry and are checked below.
    queue_message(s, "s1", "q1", files);
    queue_message(s, "s1", "q2");
    s.draft = "more";
    // Each queued text also clears the draft, so "more" is gone afterwards.
    queue_message(s, "s1", "q3");

    ASSERT_EQ(s.messages.size(), 5u);
    EXPECT_EQ(s.messages[0].id, "u1");
    EXPECT_TRUE(s.messages[1].is_streaming);
    EXPECT_EQ(s.messages[1].role, "assistant");
    EXPECT_EQ(text_of(s.messages[2]), "q1");
    EXPECT_EQ(text_of(s.messages[4]), "q3");
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_TRUE(s.messages[i].waiting);
        EXPECT_EQ(s.messages[i].role, "user");
        // Queued texts get a created time of 0 until they are sent.
        EXPECT_EQ(s.messages[i].created_at, 0u);
    }
    EXPECT_FALSE(s.messages[0].waiting);
    // The status appends how many texts are queued, here three.
    EXPECT_EQ(s.status_text, "Thinking... (3 queued)");
    EXPECT_EQ(s.draft, "");
    ASSERT_EQ(s.queued.size(), 3u);
    EXPECT_EQ(s.queued[0].attachments, files);
    // The queued text is sent later under the id of the message already shown.
    EXPECT_EQ(s.queued[0].message_id, s.messages[2].id);
}

// Each answer comes right below its own text, whatever ended the turn before it.
TEST(MutationsTest, EachQueuedTurnIsAnsweredRightBelowItsText) {
    SessionState s;
    add_user_message(s, "s", "hi", "u1", 100);
    start_streaming(s, "s", "r1", 100);
    queue_message(s, "s", "q1");
    queue_message(s, "s", "q2");
    const std::string q1 = s.messages[2].id;
    const std::string q2 = s.messages[3].id;

    // The first answer started at 100 and completes at 400, so its duration is 300.
    auto next = complete_turn(s, 400);
    ASSERT_TRUE(next.has_value());
    start_queued_turn(s, "r2", next->message_id, 500);
    // The new answer is placed at index 3, right under q1 at index 2, which pushes q2, still
    // waiting, down to index 4.
    const std::string p2 = s.messages[3].id;
    EXPECT_EQ(marked(s),
              (std::vector<std::string>{"u1", s.messages[1].id, q1, p2 + "*", q2 + "?"}));
    EXPECT_EQ(s.messages[1].duration_ms, 300u);

    // A cancel leaves q2 waiting; a text sent now starts at once, in front of it.
    cancel_turn(s, 600);
    // The second answer started at 500 and is cancelled at 600, giving a duration of 100.
    EXPECT_EQ(s.messages[3].duration_ms, 100u);
    // After the cancel, u3 goes in front of the waiting q2, giving u1, p1, q1, p2, u3, p3, q2.
    add_user_message(s, "s", "now", "u3", 700);
    start_streaming(s, "s", "r3", 700);
    const std::string p3 = s.messages[5].id;
    EXPECT_EQ(marked(s)[4], "u3");
    EXPECT_EQ(marked(s)[5], p3 + "*");
    EXPECT_EQ(marked(s)[6], q2 + "?");
    EXPECT_EQ(s.status_text, "Thinking... (1 queued)");

    next = complete_turn(s, 800);
    ASSERT_TRUE(next.has_value());
    start_queued_turn(s, "r4", next->message_id, 900);
    ASSERT_EQ(s.messages.size(), 8u);
    // When q2 is finally started it stops waiting and stays at index 6, with its answer appended
    // at 7. The previous answer ran from 700 to 800, a duration of 100.
    EXPECT_EQ(s.messages[6].id, q2);
    EXPECT_FALSE(s.messages[6].waiting);
    EXPECT_TRUE(s.messages[7].is_streaming);
    EXPECT_EQ(s.messages[5].duration_ms, 100u);

    // A queued message that left the list meanwhile: its answer goes to the bottom.
    SessionState gone;
    add_user_message(gone, "s", "hi", "u1", 100);
    start_streaming(gone, "s", "r1", 100);
    // The id is not in the list, so the answer is appended at the bottom and the list grows from
    // two messages to three.
    start_queued_turn(gone, "r2", "missing", 200);
    EXPECT_TRUE(gone.messages.back().is_streaming);
    EXPECT_EQ(gone.messages.size(), 3u);
}

TEST(MutationsTest, StartStreamingCountsTextsStillQueued) {
    SessionState s;
    queue_message(s, "s1", "waiting");
    // The status counts texts still queued even though no turn was running when they were queued.
    start_streaming(s, "s1", "r2", 5);
    EXPECT_EQ(s.status_text, "Thinking... (1 queued)");
    EXPECT_TRUE(s.is_streaming);
    // The placeholder answer gets a generated id of 36 characters.
    EXPECT_EQ(s.messages.back().id.size(), 36u);
}

TEST(MutationsTest, CancelGivesADurationOnlyToAStreamingPlaceholderWithAKnownStart) {
    struct Case {
        const char* name;
        std::vector<UiMessage> start;
        std::uint64_t now;
        std::optional<std::uint64_t> duration;
    };
    // Durations: 1500 minus 1000 gives 500. A now of 900 is earlier than the start, so elapsed_ms
    // clamps the result to 0. A start of 0 counts as unknown, so no duration is set.
    const std::vector<Case> cases = {
        {"streaming placeholder", {msg("p", "assistant", true, 1000)}, 1500, 500},
        {"clock went backwards", {msg("p", "assistant", true, 1000)}, 900, 0},
        {"placeholder without a start", {msg("p", "assistant", true, 0)}, 1500, std::nullopt},
        {"finished message keeps no duration", {msg("u", "user", false, 1000)}, 1500, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionState s;
        s.messages = c.start;
        s.is_streaming = true;
        s.current_request_id = "r";
        // A cancel leaves the queue alone, which is checked below with one entry still present.
        s.queued = {{"later", {}, "m"}};
        cancel_turn(s, c.now);
        EXPECT_FALSE(s.is_streaming);
        EXPECT_EQ(s.status_text, "Cancelled");
        EXPECT_EQ(s.current_request_id, std::nullopt);
        EXPECT_FALSE(s.messages.back().is_streaming);
        EXPECT_EQ(s.messages.back().duration_ms, c.duration);
        EXPECT_EQ(s.queued.size(), 1u);
        // The stopped answer is remembered for the request's done.
        const bool stopped_an_answer = c.start.back().is_streaming;
        // Each remembered entry pairs the request id with the id of the answer it stopped.
        const std::vector<CancelledTurn> remembered = stopped_an_answer
                                                          ? std::vector<CancelledTurn>{{"r", "p"}}
                                                          : std::vector<CancelledTurn>{};
        EXPECT_EQ(s.cancelled_turns, remembered);
    }
}

// An agent that never reports the end of the turns stopped keeps only the latest few.
TEST(MutationsTest, CancelledTurnsAreBounded) {
    // There are 20 cancels, each stopping a fresh streaming answer. Only the latest 8 are kept, so
    // 20 minus 8 leaves r12 to r19.
    SessionState s;
    for (int i = 0; i < 20; ++i) {
        s.messages.push_back(msg(fmt::format("p{}", i), "assistant", true, 1000));
        s.is_streaming = true;
        s.current_request_id = fmt::format("r{}", i);
        cancel_turn(s, 1500);
    }
    ASSERT_EQ(s.cancelled_turns.size(), 8u);
    EXPECT_EQ(s.cancelled_turns.front(), (CancelledTurn{"r12", "p12"}));
    EXPECT_EQ(s.cancelled_turns.back(), (CancelledTurn{"r19", "p19"}));
}

TEST(MutationsTest, CancelOfAnUnknownSessionChangesNothing) {
    PlainChatStore store;
    // This overload takes a store and a session id. An id with no session creates no entry.
    cancel_turn(store, "nobody");
    EXPECT_TRUE(store.session_states.empty());
}

// True only when exactly one message has the role "user", spelled exactly. A null pointer, an
// empty list, two user messages and "User" all give false.
TEST(MutationsTest, FirstUserMessage) {
    SessionState none;
    SessionState one;
    one.messages = {msg("a", "assistant"), msg("u", "user")};
    SessionState two = one;
    two.messages.push_back(msg("u2", "user"));
    SessionState other_case;
    other_case.messages = {msg("u", "User")};
    EXPECT_FALSE(is_first_user_message(nullptr));
    EXPECT_FALSE(is_first_user_message(&none));
    EXPECT_TRUE(is_first_user_message(&one));
    EXPECT_FALSE(is_first_user_message(&two));
    EXPECT_FALSE(is_first_user_message(&other_case));
}

TEST(MutationsTest, TurnEndings) {
    auto running = [] {
        SessionState s;
        add_user_message(s, "s", "hi", "u1", 100);
        start_streaming(s, "s", "r1", 100);
        queue_message(s, "s", "q1");
        queue_message(s, "s", "q2");
        return s;
    };
    {
        SCOPED_TRACE("done takes the oldest queued text");
        SessionState s = running();
        // complete_turn takes the oldest queued text, q1. The answer ran from 100 to 400, so its
        // duration is 300.
        auto next = complete_turn(s, 400);
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->text, "q1");
        EXPECT_EQ(s.messages[1].duration_ms, 300u);
        EXPECT_FALSE(s.messages[1].is_streaming);
        EXPECT_FALSE(s.is_streaming);
        start_queued_turn(s, "r2", next->message_id, 500);
        EXPECT_EQ(s.status_text, "Thinking... (1 queued)");
        EXPECT_EQ(s.current_request_id, "r2");
        EXPECT_EQ(s.messages.size(), 5u);
        EXPECT_TRUE(s.messages[3].is_streaming);
    }
    {
        SCOPED_TRACE("error drops the queue without a duration");
        SessionState s = running();
        // fail_turn returns how many queued texts it dropped, here two.
        EXPECT_EQ(fail_turn(s), 2u);
        EXPECT_TRUE(s.queued.empty());
        EXPECT_EQ(s.status_text, "");
        EXPECT_FALSE(s.messages[1].is_streaming);
        EXPECT_EQ(s.messages[1].duration_ms, std::nullopt);
        // The dropped texts stay shown but no longer wait.
        EXPECT_EQ(s.messages.size(), 4u);
        EXPECT_FALSE(s.messages[2].waiting);
        EXPECT_FALSE(s.messages[3].waiting);
    }
    {
        SCOPED_TRACE("disconnect returns the queue to the draft and marks the session");
        SessionState s = running();
        // The answer ran from 100 to 350, so its duration is 250. The two queued texts are joined
        // into the draft with a blank line between them and removed from the timeline.
        EXPECT_EQ(end_turn_on_disconnect(s, 350), 2u);
        EXPECT_EQ(s.status_text, "Disconnected");
        EXPECT_FALSE(s.messages.back().is_streaming);
        EXPECT_EQ(s.messages.back().duration_ms, 250u);
        EXPECT_FALSE(s.is_streaming);
        EXPECT_EQ(s.current_request_id, std::nullopt);
        EXPECT_TRUE(s.queued.empty());
        EXPECT_EQ(s.draft, "q1\n\nq2");
        EXPECT_EQ(s.messages.size(), 2u);  // the texts never sent left the timeline
    }
}

TEST(MutationsTest, ElapsedNeverUnderflows) {
    EXPECT_EQ(elapsed_ms(10, 25), 15u);
    // A start later than the end gives 0 instead of wrapping around.
    EXPECT_EQ(elapsed_ms(25, 10), 0u);
    // Checks that now_ms counts milliseconds since the epoch; a count in seconds would be far
    // below this bound.
    EXPECT_GT(now_ms(), 1'600'000'000'000u);
}

}  // namespace
}  // namespace telmor::chat
