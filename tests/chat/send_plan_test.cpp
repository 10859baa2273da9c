/*
 * Checks how a send is planned: the message text and attachment list, the title taken from the
 * first message, and whether a send starts a turn or joins the queue. It also covers cancelling a
 * turn and the banner and node error shown when a send fails. Each plan_send call changes the
 * store's session state and request map as well as returning the plan, so the tests read both.
 */
#include "chat/send/plan.hpp"

#include <gtest/gtest.h>

namespace telmor::chat {
namespace {

// Each file pairs a full path with the name shown in the attachment line.
const std::vector<AttachedFile> two_files = {{"/w/a.rs", "a.rs"}, {"/w/b.md", "b.md"}};

TEST(SendPlanTest, MessageTextNamesTheAttachments) {
    struct Case {
        std::string content;
        std::vector<AttachedFile> files;
        std::string expected;
    };
    // Content without files is kept as given, spaces included. With files, an "[Attached: ...]"
    // line comes first, joined to the content by a newline unless the content is only whitespace.
    const Case cases[] = {
        {"  hi ", {}, "  hi "},
        {"", two_files, "[Attached: a.rs, b.md]"},
        {" \n\t", two_files, "[Attached: a.rs, b.md]"},
        {" look here", two_files, "[Attached: a.rs, b.md]\n look here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(compose_message_text(c.content, c.files), c.expected);
    }
    const auto paths = build_file_paths(two_files);
    ASSERT_EQ(paths.size(), 2u);
    // Each path object carries the file's name and its full path.
    EXPECT_EQ(to_compact(paths[1]), R"({"name":"b.md","path":"/w/b.md"})");
}

TEST(SendPlanTest, TitleFromTheFirstMessage) {
    // Fifty characters with two spaces on each side: once trimmed to 46 characters, the title fits
    // without an ellipsis.
    const std::string fifty = "  " + std::string(46, 'x') + "  ";
    const std::string no_spaces(60, 'y');
    // "é" is two bytes: after 49 x it covers bytes 49 and 50, so the cut falls before it.
    const std::string wide = std::string(49, 'x') + "é" + "tail";
    struct Case {
        std::string content;
        std::string expected;
    };
    // Past the 50 limit, "word " plus 46 z (51 characters) is cut at its last space. Text with no
    // space keeps its first 50 bytes. A space that only leads leaves nothing before the ellipsis.
    const Case cases[] = {
        {fifty, std::string(46, 'x')},
        {"word " + std::string(46, 'z'), "word..."},
        {no_spaces, std::string(50, 'y') + "..."},
        {wide, std::string(49, 'x') + "..."},
        {" " + std::string(55, 'q'), "..."},  // the only space leads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(title_from_first_message(c.content), c.expected);
    }
}

TEST(SendPlanTest, FirstSendStartsATurnAndNamesTheSession) {
    PlainChatStore store;
    store.session_states["s"].draft = "hello";
    // A first send starts a turn at once, clears the draft, and maps the new request id to the
    // session.
    const SendPlan plan = plan_send(store, "s", "hello", two_files);
    ASSERT_TRUE(plan.turn.has_value());
    EXPECT_EQ(plan.rename_title, "hello");  // from the content, not the attachment line
    EXPECT_EQ(plan.turn->text, "[Attached: a.rs, b.md]\nhello");
    EXPECT_EQ(plan.turn->attachments.size(), 2u);
    EXPECT_EQ(store.request_sessions.at(plan.turn->request_id), "s");

    const SessionState& s = store.session_states.at("s");
    // The timeline gains the user message under the turn's message id, followed by a streaming
    // assistant placeholder.
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[0].id, plan.turn->message_id);
    EXPECT_TRUE(s.messages[1].is_streaming);
    EXPECT_EQ(s.status_text, "Thinking...");
    EXPECT_EQ(s.current_request_id, plan.turn->request_id);
    EXPECT_EQ(s.draft, "");
}

TEST(SendPlanTest, SendingDuringATurnQueuesWithAttachments) {
    PlainChatStore store;
    const auto first = plan_send(store, "s", "one", {});
    // A send while the first turn streams is queued with its files, so it gets no turn, no title
    // and no second request.
    const auto second = plan_send(store, "s", "two", two_files);
    EXPECT_FALSE(second.turn.has_value());
    EXPECT_FALSE(second.rename_title.has_value());
    EXPECT_EQ(store.request_sessions.size(), 1u);
    const SessionState& s = store.session_states.at("s");
    // The status counts the messages waiting in the queue.
    EXPECT_EQ(s.status_text, "Thinking... (1 queued)");
    ASSERT_EQ(s.queued.size(), 1u);
    EXPECT_EQ(s.queued[0].attachments, two_files);
    EXPECT_EQ(s.current_request_id, first.turn->request_id);
}

TEST(SendPlanTest, OnlyTheFirstUserMessageRenames) {
    PlainChatStore store;
    // A session that already holds a user message keeps its title.
    auto& s = store.session_states["s"];
    UiMessage earlier;
    earlier.id = "old";
    earlier.role = "user";
    s.messages.push_back(earlier);
    EXPECT_FALSE(plan_send(store, "s", "again", {}).rename_title.has_value());
}

TEST(SendPlanTest, CancelEndsTheTurnAndNamesTheRequest) {
    PlainChatStore store;
    const auto plan = plan_send(store, "s", "go", {});
    // Cancel hands back the running turn's request id. A second cancel, or a cancel on a session
    // never seen, gives nullopt.
    EXPECT_EQ(plan_cancel(store, "s"), plan.turn->request_id);
    EXPECT_EQ(store.session_states.at("s").status_text, "Cancelled");
    EXPECT_EQ(store.request_sessions.count(plan.turn->request_id), 1u);  // the done finds it
    EXPECT_EQ(plan_cancel(store, "s"), std::nullopt);
    EXPECT_EQ(plan_cancel(store, "unknown"), std::nullopt);

    // Clearing removes the status only while it reads "Cancelled"; any other status is left as it
    // is.
    clear_cancelled_status(store, "s");
    EXPECT_EQ(store.session_states.at("s").status_text, "");
    store.session_states.at("s").status_text = "Generating...";
    clear_cancelled_status(store, "s");
    EXPECT_EQ(store.session_states.at("s").status_text, "Generating...");
}

TEST(SendPlanTest, SendFailures) {
    struct Case {
        std::optional<std::string> error;
        std::string node;
        std::string banner;
        std::optional<std::string> node_error;
    };
    // Without an error, the banner says the agent is not connected, and a node other than "Local"
    // also gets a WebSocket disconnect as its node error. Some errors on such a node are kept as
    // the node error, but "timeout" on box is not.
    const Case cases[] = {
        {std::nullopt, "Local", "Not connected to agent", std::nullopt},
        {std::nullopt, "box", "Not connected to agent", "WebSocket disconnected from remote node"},
        {"WebSocket send channel closed", "Local", "Send failed: WebSocket send channel closed",
         std::nullopt},
        {"WebSocket send channel closed", "box", "Send failed: WebSocket send channel closed",
         "WebSocket send channel closed"},
        {"Connection reset", "box", "Send failed: Connection reset", "Connection reset"},
        {"timeout", "box", "Send failed: timeout", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.value_or("<none>") + " on " + c.node);
        const auto f = describe_send_failure(c.error, c.node);
        EXPECT_EQ(f.banner, c.banner);
        EXPECT_EQ(f.node_error, c.node_error);
    }
}

}  // namespace
}  // namespace telmor::chat
