/*
 * Tests how dispatch_event turns incoming chat events into changes of a PlainChatStore: streamed
 * chunks, tool starts and ends, dones, errors, broadcast messages and disconnects. Each test
 * builds a Running fixture, a connected store whose session "s" has one turn started by plan_send.
 * It then feeds events through dispatch_event and checks the session's messages, status text,
 * queue, request map, error banner and the returned DispatchResult. The describe and texts helpers
 * flatten messages into short strings, so a whole answer or conversation can be compared in one
 * expectation.
 */
#include "chat/ws/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "chat/send/plan.hpp"
#include "chat/state/mutations.hpp"
#include "chat/tools/presentation.hpp"
#include "support/log_capture.hpp"

namespace telmor::chat {
namespace {

using namespace event;

// "T(text)" for text, "C(name:status:duration:result)" for tool calls.
std::string describe(const UiMessage& m) {
    std::ostringstream out;
    for (const auto& seg : m.segments) {
        if (const auto* t = std::get_if<TextSegment>(&seg)) {
            out << "T(" << t->text << ")";
        } else {
            // Any segment that is not text is read as a tool call; std::get would throw
            // bad_variant_access if the variant ever held a third alternative.
            const auto& c = std::get<ToolCallSegment>(seg);
            // The status enum prints as its integer: in the expected strings below, 0 marks a call
            // still running, 1 a call that ended with success and 2 a call that ended with
            // failure.
            out << "C(" << c.tool_name << ':' << static_cast<int>(c.status) << ':'
                << (c.duration_ms ? std::to_string(*c.duration_ms) : "-") << ':'
                << c.result.value_or("-") << ")";
        }
    }
    return out.str();
}

// One line per message, "role:segments", with a trailing "*" while it streams, so the order and
// streaming flags of a whole conversation compare as one vector.
std::vector<std::string> texts(const SessionState& s) {
    std::vector<std::string> out;
    for (const auto& m : s.messages)
        out.push_back(m.role + ":" + describe(m) + (m.is_streaming ? "*" : ""));
    return out;
}

// A start time long before any test runs (ms since the epoch).
constexpr std::uint64_t kLongAgo = 1'000'000;

// A store with session "s" running one turn (request `rid`).
struct Running {
    PlainChatStore store;
    std::string rid;
    Running() {
        // Both connection flags are set before plan_send, because its result's turn is
        // dereferenced unchecked and must be present here.
        store.has_ws_handle = true;
        store.ws_connected = true;
        rid = plan_send(store, "s", "hello", {}).turn->request_id;
    }
    // at() throws if the session has no state, which makes a missing session fail loudly.
    const SessionState& s() const { return store.session_states.at("s"); }
    // The latest answer (texts queued behind it may follow it).
    const UiMessage& placeholder() const {
        // Searches from the back, so with texts queued after the answer it still finds the latest
        // assistant message; it dereferences without checking for rend, relying on the placeholder
        // plan_send added.
        const auto& m = s().messages;
        return *std::find_if(m.rbegin(), m.rend(),
                             [](const UiMessage& x) { return x.role == "assistant"; });
    }
    // dispatch_event mutates the store in place; the result says whether to keep the connection
    // and may carry a frame to send.
    DispatchResult apply(const ChatEvent& e) { return dispatch_event(store, e); }
};

TEST(DispatchTest, StreamedPartsBuildTheAnswer) {
    struct Case {
        const char* name;
        // A captureless lambda converts to this pointer; it takes the request id because that id
        // is known only after the fixture's plan_send.
        std::vector<ChatEvent> (*events)(const std::string& rid);
        std::string segments;
        std::string status;
    };
    const Case cases[] = {
        {"chunks join into one text",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {Chunk{r, "Hel"}, Chunk{r, "lo"}};
         },
         "T(Hello)", "Generating..."},
        {"a chunk after a tool call starts a new text",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {Chunk{r, "a"}, ToolStart{r, "mcp__fs__read_file", R"({"path":"/x"})"},
                     Chunk{r, "b"}};
         },
         "T(a)C(mcp__fs__read_file:0:-:-)T(b)", "Generating..."},
        {"tool start shows the label and detail",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {ToolStart{r, "mcp__fs__read_file", R"({"path":"/x"})"}};
         },
         "C(mcp__fs__read_file:0:-:-)", "Read /x"},
        {"a shell command without detail shows the command",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {ToolStart{r, "shell: ls -la", ""}};
         },
         "C(shell: ls -la:0:-:-)", "Shell ls -la"},
        {"tool end completes the latest running call of that name",
         [](const std::string& r) -> std::vector<ChatEvent> {
             // Two running calls share a name and a single end arrives: the end completes the
             // second, latest call, and the first stays at status 0.
             return {ToolStart{r, "grep", "{}"}, ToolStart{r, "grep", "{}"},
                     ToolEnd{r, "grep", 7, true, "two"}};
         },
         "C(grep:0:-:-)C(grep:1:7:two)", "Processing..."},
        {"further tool ends complete earlier calls, then nothing",
         [](const std::string& r) -> std::vector<ChatEvent> {
             // The second end completes the earlier call as failed with no result; the third finds
             // no running grep and is dropped, and segment order never changes.
             return {ToolStart{r, "grep", "{}"}, ToolStart{r, "grep", "{}"},
                     ToolEnd{r, "grep", 7, true, "two"}, ToolEnd{r, "grep", 3, false, std::nullopt},
                     ToolEnd{r, "grep", 9, true, "x"}};
         },
         "C(grep:2:3:-)C(grep:1:7:two)", "Processing..."},
        {"status changes, pongs and connected change nothing",
         [](const std::string& r) -> std::vector<ChatEvent> {
             // None of these touch the answer, and the status stays "Thinking...", the value left
             // by the send.
             return {StatusChange{r, "a", "b"}, Pong{}, Connected{}};
         },
         "", "Thinking..."},
        {"events of another request are ignored",
         [](const std::string&) -> std::vector<ChatEvent> {
             // The request id is not in request_sessions, so no session is found and all three
             // events are dropped.
             return {Chunk{"never-registered", "x"}, ToolStart{"never-registered", "grep", ""},
                     ToolEnd{"never-registered", "grep", 1, true, "r"}};
         },
         "", "Thinking..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Running run;
        for (const auto& e : c.events(run.rid))
            EXPECT_TRUE(run.apply(e).keep_connection);
        EXPECT_EQ(describe(run.placeholder()), c.segments);
        EXPECT_TRUE(run.placeholder().is_streaming);
        EXPECT_EQ(run.s().status_text, c.status);
    }
}

TEST(DispatchTest, DoneEndsTheTurnAndSendsTheNextQueuedText) {
    Running run;
    const std::vector<AttachedFile> files = {{"/w/a.txt", "a.txt"}};
    plan_send(run.store, "s", "second", files);
    plan_send(run.store, "s", "third", {});
    // The id is read before the done, since the done takes this entry off the front of the queue.
    const std::string queued_id = run.s().queued[0].message_id;

    const auto result = run.apply(Done{run.rid});
    EXPECT_TRUE(result.keep_connection);
    ASSERT_TRUE(result.send.has_value());
    EXPECT_EQ(result.send->session_id, "s");
    // The attachment becomes a leading "[Attached: a.txt]" line naming the file's display name,
    // followed by the typed text.
    EXPECT_EQ(result.send->text, "[Attached: a.txt]\nsecond");
    // The waiting message's id is the client's own: the frame carries an empty one.
    EXPECT_EQ(result.send->message_id, "");
    EXPECT_EQ(run.s().messages[2].id, queued_id);
    ASSERT_EQ(result.send->attachments.size(), 1u);
    EXPECT_EQ(result.send->attachments[0]["path"], "/w/a.txt");
    // The next turn gets a fresh request id rather than reusing the finished one.
    EXPECT_NE(result.send->request_id, run.rid);

    // The finished request leaves the map and the new one maps to "s", so late events of the old
    // id no longer reach the session.
    EXPECT_EQ(run.store.request_sessions.count(run.rid), 0u);
    EXPECT_EQ(run.store.request_sessions.at(result.send->request_id), "s");
    // The count is what is still queued after the send: "third" only, hence 1.
    EXPECT_EQ(run.s().status_text, "Thinking... (1 queued)");
    // The next turn's answer streams right below its text, above the one still waiting.
    run.apply(Chunk{result.send->request_id, "two"});
    const SessionState& s = run.s();
    // Five messages: the finished answer (empty), the sent text with its new placeholder right
    // below it, and "third" still waiting at the end.
    EXPECT_EQ(texts(s), (std::vector<std::string>{"user:T(hello)",
                                                  "assistant:", "user:T([Attached: a.txt]\nsecond)",
                                                  "assistant:T(two)*", "user:T(third)"}));
    // The finished answer gets a duration at its done.
    EXPECT_TRUE(s.messages[1].duration_ms.has_value());
    EXPECT_FALSE(s.messages[2].waiting);
    EXPECT_TRUE(s.messages[4].waiting);
    EXPECT_EQ(s.current_request_id, result.send->request_id);
    ASSERT_EQ(s.queued.size(), 1u);
    EXPECT_EQ(s.queued[0].text, "third");
}

// Views keep work per message and redo it only when the revision changes, so every edit of the
// answer must give it a new one, and an event that changes nothing must not.
TEST(DispatchTest, EveryEditOfTheAnswerGivesItANewRevision) {
    struct Case {
        const char* name;
        std::vector<ChatEvent> (*events)(const std::string& rid);
        bool changes;
    };
    const Case cases[] = {
        {"a chunk",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {Chunk{r, "x"}};
         },
         true},
        {"a tool start",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {ToolStart{r, "shell", ""}};
         },
         true},
        {"a tool end",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {ToolEnd{r, "shell", 5, true, "ok"}};
         },
         true},
        {"a tool end without its start",
         [](const std::string& r) -> std::vector<ChatEvent> {
             // No running "other" call exists, so the end edits nothing and must leave the
             // revision alone.
             return {ToolEnd{r, "other", 5, true, "ok"}};
         },
         false},
        {"the end of the turn",
         [](const std::string& r) -> std::vector<ChatEvent> { return {Done{r}}; }, true},
        {"an error of the turn",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {Error{r, "boom"}};
         },
         true},
        {"a chunk of another request",
         [](const std::string&) -> std::vector<ChatEvent> {
             return {Chunk{"other", "x"}};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Running run;
        // Every case starts from one running "shell" call, which gives the "a tool end" case a
        // call to complete.
        run.apply(ToolStart{run.rid, "shell", ""});
        const std::uint64_t before = run.placeholder().revision;
        // The user message is never edited by these events, so its revision must stay fixed in
        // every case.
        const std::uint64_t user_before = run.s().messages.front().revision;
        for (const auto& e : c.events(run.rid))
            run.apply(e);
        EXPECT_EQ(run.placeholder().revision != before, c.changes);
        EXPECT_EQ(run.s().messages.front().revision, user_before);
    }
}

TEST(DispatchTest, DoneWithoutAKnownStartSetsNoDuration) {
    Running run;
    // A created_at of 0 counts as an unknown start, so the done below must not compute a duration
    // from it.
    run.store.session_states.at("s").messages.back().created_at = 0;
    // Nothing is queued, so the done has nothing to send.
    EXPECT_FALSE(run.apply(Done{run.rid}).send.has_value());
    EXPECT_FALSE(run.placeholder().is_streaming);
    EXPECT_EQ(run.placeholder().duration_ms, std::nullopt);
    EXPECT_EQ(run.s().status_text, "");
    EXPECT_FALSE(run.s().is_streaming);
}

TEST(DispatchTest, LateEventsOfACancelledTurnNeverTouchTheNextTurn) {
    struct Case {
        const char* name;
        std::vector<ChatEvent> (*late_end)(const std::string& old_rid);
        std::optional<std::string> banner;
        // A done stamps the cancelled answer with its duration up to the done; when an error comes
        // first, the duration stays as the cancel left it.
        bool stamps_the_cancelled_answer;
    };
    const Case cases[] = {
        {"done", [](const std::string& r) -> std::vector<ChatEvent> { return {Done{r}}; },
         std::nullopt, true},
        {"error, then done",
         [](const std::string& r) -> std::vector<ChatEvent> {
             return {Error{r, "Turn failed: cancelled"}, Done{r}};
         },
         "Turn failed: cancelled", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Running run;
        const std::string old_rid = run.rid;
        plan_send(run.store, "s", "queued", {});
        // plan_cancel returns the id of the request it stopped, which must be the running turn's.
        ASSERT_EQ(plan_cancel(run.store, "s"), old_rid);
        // A start long ago tells the duration up to the done from the one up to the stop.
        run.store.session_states.at("s").messages[1].created_at = kLongAgo;
        // Kept to check that the error case leaves this duration untouched.
        const auto cancelled_duration = run.placeholder().duration_ms;

        // Late parts of the cancelled turn show in the status line of the idle session; they
        // add nothing to the cancelled answer.
        run.apply(Chunk{old_rid, "late"});
        // The session is idle after the cancel, yet the old request is still registered, so its
        // parts set the status line.
        EXPECT_EQ(run.s().status_text, "Generating...");
        run.apply(ToolStart{old_rid, "grep", "{}"});
        // A tool start's status is the tool's human name, derived from its short name.
        EXPECT_EQ(run.s().status_text, human_tool_name(short_tool_name("grep")));
        run.apply(ToolEnd{old_rid, "grep", 5, true, "hit"});
        EXPECT_EQ(run.s().status_text, "Processing...");
        run.apply(Chunk{old_rid, "later"});
        EXPECT_EQ(run.s().status_text, "Generating...");
        // The cancelled answer gets none of the late text or tool calls.
        EXPECT_EQ(describe(run.placeholder()), "");
        EXPECT_FALSE(run.s().is_streaming);

        // The user sends again before the agent confirmed the cancel.
        const auto next = plan_send(run.store, "s", "again", {});
        const std::string new_rid = next.turn->request_id;
        run.apply(Chunk{new_rid, "fresh"});
        run.apply(ToolStart{new_rid, "read", "{}"});
        const std::string running_status = run.s().status_text;
        // While the new turn runs, the old request's parts leave even its status line alone.
        run.apply(Chunk{old_rid, "ghost"});
        run.apply(ToolEnd{old_rid, "read", 1, true, std::nullopt});
        // Once a newer turn owns the session, the old request's chunk and tool end leave even the
        // status line as it was.
        EXPECT_EQ(run.s().status_text, running_status);
        run.apply(ToolEnd{new_rid, "read", 1, true, std::nullopt});
        run.apply(Chunk{new_rid, " more"});

        const auto before_end = now_ms();
        // Neither the late done nor the late error of the stopped request sends the queued text;
        // that waits for the running turn.
        for (const auto& e : c.late_end(old_rid))
            EXPECT_FALSE(run.apply(e).send.has_value());
        const auto after_end = now_ms();
        // By now the old request is no longer registered, so this chunk is dropped everywhere.
        run.apply(Chunk{old_rid, "ghost"});

        const SessionState& s = run.s();
        EXPECT_TRUE(s.is_streaming);
        EXPECT_EQ(s.current_request_id, new_rid);
        EXPECT_EQ(s.status_text, "Generating...");
        EXPECT_TRUE(run.placeholder().is_streaming);
        // The new answer holds only its own parts: the read ended with success after 1 ms.
        EXPECT_EQ(describe(run.placeholder()), "T(fresh)C(read:1:1:-)T( more)");
        if (c.stamps_the_cancelled_answer) {
            ASSERT_TRUE(s.messages[1].duration_ms.has_value());
            // The bounds are the clock before and after the end minus the fake start: a done at
            // time T gives T - 1,000,000.
            EXPECT_GE(*s.messages[1].duration_ms, before_end - kLongAgo);
            EXPECT_LE(*s.messages[1].duration_ms, after_end - kLongAgo);
        } else {
            EXPECT_EQ(s.messages[1].duration_ms, cancelled_duration);
        }
        EXPECT_EQ(texts(s).back(), "user:T(queued)");  // still below the running answer
        EXPECT_EQ(s.queued.size(), 1u);                // still waiting for the running turn
        // Only the error case sets a banner, and with no queue dropped it has no suffix.
        EXPECT_EQ(run.store.error_banner, c.banner);
        EXPECT_EQ(run.store.request_sessions.count(old_rid), 0u);
        // The old request's bookkeeping is cleared once its end arrives.
        EXPECT_TRUE(s.cancelled_turns.empty());
        EXPECT_EQ(run.store.request_sessions.count(new_rid), 1u);

        // The running turn's own done then sends the queued text.
        const auto after = run.apply(Done{new_rid});
        ASSERT_TRUE(after.send.has_value());
        EXPECT_EQ(after.send->text, "queued");
    }
}

// The end of a request the user stopped, in an idle session: a done moves the queue on and gives
// the stopped answer its duration up to the done; an error is shown and ends the queue as any
// error does.
TEST(DispatchTest, TheEndOfACancelledRequestInAnIdleSession) {
    struct Case {
        const char* name;
        bool error;
        std::size_t queued;
        bool late_chunk;
        std::optional<std::string> sent;
        std::optional<std::string> banner;
        std::string status;
    };
    const Case cases[] = {
        {"done, one queued", false, 1, false, "queued 0", std::nullopt, "Thinking..."},
        {"done, nothing queued, after a late chunk", false, 0, true, std::nullopt, std::nullopt,
         ""},
        {"error, two queued", true, 2, false, std::nullopt,
         "stopped. 2 queued message(s) were dropped.", ""},
        {"error, nothing queued, after a late chunk", true, 0, true, std::nullopt, "stopped", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Running run;
        for (std::size_t i = 0; i < c.queued; ++i)
            plan_send(run.store, "s", "queued " + std::to_string(i), {});
        plan_cancel(run.store, "s");
        run.store.session_states.at("s").messages[1].created_at = kLongAgo;
        const auto cancelled_duration = run.s().messages[1].duration_ms;
        if (c.late_chunk) {
            run.apply(Chunk{run.rid, "late"});
            EXPECT_EQ(run.s().status_text, "Generating...");
        }

        const auto before_end = now_ms();
        const auto result =
            c.error ? run.apply(Error{run.rid, "stopped"}) : run.apply(Done{run.rid});
        const auto after_end = now_ms();

        // The sent text, if any, is compared as an optional against the case's expectation.
        EXPECT_EQ(result.send ? std::optional(result.send->text) : std::nullopt, c.sent);
        EXPECT_EQ(run.store.error_banner, c.banner);
        EXPECT_EQ(run.s().status_text, c.status);
        // The session streams again only when the done sent a queued text.
        EXPECT_EQ(run.s().is_streaming, c.sent.has_value());
        EXPECT_EQ(run.store.request_sessions.count(run.rid), 0u);
        EXPECT_TRUE(run.s().cancelled_turns.empty());
        const UiMessage& stopped = run.s().messages[1];
        EXPECT_EQ(describe(stopped), "");
        if (c.error) {
            EXPECT_TRUE(run.s().queued.empty());
            EXPECT_EQ(stopped.duration_ms, cancelled_duration);
            // The dropped texts stay shown, no longer waiting.
            EXPECT_EQ(run.s().messages.size(), 2u + c.queued);
            for (const auto& m : run.s().messages)
                EXPECT_FALSE(m.waiting || m.is_streaming);
        } else {
            ASSERT_TRUE(stopped.duration_ms.has_value());
            EXPECT_GE(*stopped.duration_ms, before_end - kLongAgo);
            EXPECT_LE(*stopped.duration_ms, after_end - kLongAgo);
            // A done takes one text off the queue, or none when it is empty.
            EXPECT_EQ(run.s().queued.size(), c.queued == 0 ? 0u : c.queued - 1);
        }
        // The request is over: a second end of it changes nothing.
        const auto again = run.apply(Done{run.rid});
        EXPECT_FALSE(again.send.has_value());
        EXPECT_EQ(run.store.error_banner, c.banner);
    }
}

TEST(DispatchTest, TheDoneOfACancelledRequestIsLoggedAsTheEndOfItsStream) {
    Running run;
    plan_cancel(run.store, "s");
    // Capture starts after the cancel, so only what the done logs is collected.
    test::LogCapture logs;
    run.apply(Done{run.rid});
    std::vector<test::LogCapture::Entry> done;
    for (auto& entry : logs.entries()) {
        if (entry.message == "STREAM_DONE: Marking stream complete")
            done.push_back(std::move(entry));
    }
    ASSERT_EQ(done.size(), 1u);
    // The done of a stopped request is logged at warning level, with its session, request and
    // message count as fields.
    EXPECT_EQ(done[0].level, log::Level::Warn);
    EXPECT_EQ(done[0].field("session_id"), "s");
    EXPECT_EQ(done[0].field("request_id"), run.rid);
    // Two messages: the user "hello" and the answer placeholder.
    EXPECT_EQ(done[0].field("message_count"), "2");

    // A done for a request the client never started logs nothing.
    test::LogCapture none;
    // No session is registered for "unknown", so nothing about a stream end is logged.
    run.apply(Done{"unknown"});
    EXPECT_FALSE(none.contains("STREAM_DONE"));
}

TEST(DispatchTest, ErrorsEndTheTurnAndSayWhatWasDropped) {
    struct Case {
        const char* name;
        int queued;
        bool own_request;
        // An empty request_id with own_request false tests an error whose id is empty.
        std::string request_id;  // used when not the running turn's
        std::string banner;
        bool still_streaming;
    };
    const Case cases[] = {
        {"two queued texts", 2, true, "", "boom. 2 queued message(s) were dropped.", false},
        {"nothing queued", 0, true, "", "boom", false},
        {"empty request id", 1, false, "", "boom", true},
        {"unknown request id", 1, false, "other", "boom", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Running run;
        for (int i = 0; i < c.queued; ++i)
            plan_send(run.store, "s", "q" + std::to_string(i), {});
        run.apply(Error{c.own_request ? run.rid : c.request_id, "boom"});
        EXPECT_EQ(run.store.error_banner, c.banner);
        EXPECT_EQ(run.s().is_streaming, c.still_streaming);
        if (!c.still_streaming) {
            EXPECT_TRUE(run.s().queued.empty());
            EXPECT_FALSE(run.placeholder().is_streaming);
            // An error gives the answer no duration, unlike a done.
            EXPECT_EQ(run.placeholder().duration_ms, std::nullopt);
            EXPECT_EQ(run.store.request_sessions.count(run.rid), 0u);
            // The dropped queued texts stay shown as messages.
            EXPECT_EQ(run.s().messages.size(), 2u + static_cast<std::size_t>(c.queued));
        }
    }
}

TEST(DispatchTest, BroadcastMessages) {
    Running run;
    auto broadcast = [](std::string session, std::string id, std::optional<std::string> agent,
                        std::optional<Json> meta) {
        // Positional NewMessage fields: session, id, role, body, optional agent, thread id "t1",
        // optional metadata.
        return NewMessage{std::move(session), std::move(id), "assistant",    "body",
                          std::move(agent),   "t1",          std::move(meta)};
    };
    // A turn_num of 3 gives the label "Agent (turn 3)", and duration_ms in the metadata becomes
    // the message's duration.
    run.apply(broadcast("s", "b1", "agent-7", Json{{"turn_num", 3}, {"duration_ms", 1200}}));
    // A negative turn_num falls back to the agent name as the label.
    run.apply(broadcast("s", "b2", "agent-7", Json{{"turn_num", -1}}));
    run.apply(broadcast("s", "b3", std::nullopt, std::nullopt));
    // An id already shown is not added again.
    run.apply(broadcast("s", "b1", std::nullopt, std::nullopt));       // duplicate id
    run.apply(broadcast("nobody", "b4", std::nullopt, std::nullopt));  // no state: discarded

    const SessionState& s = run.s();
    // Five messages: "hello", b1, b2, b3 and the placeholder; the duplicate and the unknown
    // session's message add nothing.
    ASSERT_EQ(s.messages.size(), 5u);
    EXPECT_EQ(s.messages[1].id, "b1");
    EXPECT_EQ(s.messages[1].agent_label, "Agent (turn 3)");
    EXPECT_EQ(s.messages[1].duration_ms, 1200u);
    EXPECT_EQ(s.messages[1].thread_id, "t1");
    // Broadcast messages carry no start time, so created_at stays 0.
    EXPECT_EQ(s.messages[1].created_at, 0u);
    EXPECT_EQ(s.messages[2].agent_label, "agent-7");
    EXPECT_EQ(s.messages[3].agent_label, std::nullopt);
    // Broadcasts go in above the streaming placeholder, which stays last.
    EXPECT_TRUE(s.messages[4].is_streaming);  // the placeholder stays last
    EXPECT_EQ(run.store.session_states.count("nobody"), 0u);
}

TEST(DispatchTest, DisconnectedLeavesTheConnection) {
    Running run;
    // A disconnect asks the caller to drop the connection and clears both connection flags.
    const auto result = run.apply(Disconnected{});
    EXPECT_FALSE(result.keep_connection);
    EXPECT_FALSE(run.store.ws_connected);
    EXPECT_FALSE(run.store.has_ws_handle);
    EXPECT_TRUE(run.s().is_streaming);  // ending turns is the loop's recovery
}

TEST(DispatchTest, TheLoopKeepsPongsAndBareDonesToItself) {
    // Pongs and dones with an empty request id get their own kinds; every other event, including a
    // done for a named request, classifies as Other.
    EXPECT_EQ(classify_incoming(Pong{}), IncomingKind::Pong);
    EXPECT_EQ(classify_incoming(Done{""}), IncomingKind::DoneWithoutRequest);
    EXPECT_EQ(classify_incoming(Done{"r"}), IncomingKind::Other);
    EXPECT_EQ(classify_incoming(Disconnected{}), IncomingKind::Other);
    EXPECT_EQ(classify_incoming(Connected{}), IncomingKind::Other);
}

}  // namespace
}  // namespace telmor::chat
