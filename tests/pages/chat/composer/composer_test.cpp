// The composer on the test host, inside a chat pane of the chat page (so that a pane can switch
// sessions): keys, sending, queueing, stopping, drafts, the offline case and attachments.
#include <gtest/gtest.h>

#include <map>

#include "pages/chat/chat_fixture.hpp"
#include "pages/chat/composer/submit.hpp"
#include "pages/chat/page/chat_page.hpp"

namespace telmor::pages {
namespace {

using testing::ChatFixture;
using testing::session_of;
using ui::testing::by_class;

chat::UiMessage earlier_message() {
    chat::UiMessage m;
    m.id = "m0";
    m.role = "user";
    m.segments.push_back(chat::TextSegment{"earlier"});
    return m;
}

struct ComposerTest : ::testing::Test, ChatFixture {
    ComposerTest() {
        setup->sessions = {session_of("s1", "claude-sonnet-4"), session_of("s2", "gpt-5-codex")};
        setup->layout = pane_grid::PaneNode::leaf(1, "s1");
    }
    void mount_page() {
        mount([] { return ui::component(ChatPage); });
        // Sessions with a message already: a first message would also rename the session.
        for (const char* id : {"s1", "s2"})
            edit_session(id,
                         [](chat::SessionState& s) { s.messages.push_back(earlier_message()); });
    }
    ui::testing::NodeView field() { return ui.find(by_class("chat-input-field")); }
    ui::EventOutcome enter(bool shift = false) {
        return ui.press_key(field(), {.key = "Enter", .shift = shift});
    }
    std::vector<std::string> user_texts(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& m : session(id)->messages) {
            if (m.role == "user" && m.id != "m0")
                out.push_back(std::get<chat::TextSegment>(m.segments.at(0)).text);
        }
        return out;
    }
    void show_session(const std::string& id) {
        auto layout = panes().pane_layout.peek();
        layout.set_session(1, id);
        panes().pane_layout.set(layout);
        ui.settle();
    }
};

TEST_F(ComposerTest, EnterSendsTheTextAsTyped) {
    mount_page();
    EXPECT_EQ(field().attr("placeholder"), "Message Claude Code...");
    ui.set_value(field(), "  hello  ");
    EXPECT_TRUE(ui.find(by_class("chat-input-container")).has_class("has-text"));
    EXPECT_TRUE(enter().prevent_default);
    EXPECT_EQ(user_texts("s1"), std::vector<std::string>{"  hello  "});
    EXPECT_EQ(field().value(), "");
    EXPECT_EQ(session("s1")->draft, "");
    EXPECT_TRUE(session("s1")->is_streaming);
    EXPECT_FALSE(ui.find(by_class("chat-input-container")).has_class("has-text"));
    EXPECT_TRUE(ui.find(by_class("chat-send-btn")).has_class("streaming"));
}

TEST_F(ComposerTest, EmptyShiftAndComposingEnterDoNotSend) {
    mount_page();
    // Only white space: nothing sent, and no new line either.
    ui.set_value(field(), " \t ");
    EXPECT_TRUE(enter().prevent_default);
    EXPECT_EQ(field().value(), " \t ");
    // Shift+Enter: a new line in the field.
    ui.set_value(field(), "line");
    EXPECT_FALSE(enter(/*shift=*/true).prevent_default);
    EXPECT_EQ(field().value(), "line\n");
    // Enter that confirms an input method's composition picks the text; it is no send.
    auto composing =
        ui.dispatch(field(), "keydown", Json{{"key", "Enter"}, {"is_composing", true}});
    EXPECT_FALSE(composing.prevent_default);
    EXPECT_TRUE(user_texts("s1").empty());
    EXPECT_EQ(session("s1")->draft, "line\n");
}

TEST_F(ComposerTest, ASecondMessageWhileATurnRunsIsQueued) {
    mount_page();
    ui.set_value(field(), "first");
    enter();
    ui.set_value(field(), "second");
    enter();
    ASSERT_EQ(session("s1")->queued.size(), 1u);
    EXPECT_EQ(session("s1")->queued[0].text, "second");
    EXPECT_EQ(field().value(), "");
    // The queued text shows in the timeline at once, as the user's message.
    std::vector<std::string> shown;
    for (const auto& m : ui.find_all(by_class("chat-msg"))) {
        if (m.has_class("user"))
            shown.push_back(m.find(by_class("chat-bubble")).text());
    }
    ASSERT_EQ(shown.size(), 3u) << ui.html();
    EXPECT_NE(shown[2].find("second"), std::string::npos);
}

TEST_F(ComposerTest, StopCancelsAndSendsNothing) {
    mount_page();
    ui.set_value(field(), "first");
    enter();
    ui.set_value(field(), "keep me");
    ui.click(by_class("chat-send-btn"));
    EXPECT_FALSE(session("s1")->is_streaming);
    EXPECT_TRUE(session("s1")->queued.empty());
    EXPECT_EQ(field().value(), "keep me");
    EXPECT_FALSE(ui.find(by_class("chat-send-btn")).has_class("streaming"));
}

TEST_F(ComposerTest, DraftsFollowTheSessionThePaneShows) {
    mount_page();
    ui.type_text(field(), "for one");
    show_session("s2");
    EXPECT_EQ(field().value(), "");
    EXPECT_EQ(field().attr("placeholder"), "Message Codex...");
    ui.type_text(field(), "for two");
    show_session("s1");
    EXPECT_EQ(field().value(), "for one");
    show_session("s2");
    EXPECT_EQ(field().value(), "for two");
}

TEST_F(ComposerTest, TextsHandedBackToTheDraftShowInTheField) {
    mount_page();
    ui.type_text(field(), "typed");
    // After a disconnect the engine moves the queued texts into the draft.
    edit_session("s1", [](chat::SessionState& s) { s.draft = "queued one\n\ntyped"; });
    EXPECT_EQ(field().value(), "queued one\n\ntyped");
}

TEST_F(ComposerTest, OfflineSendKeepsTheTextAndSaysWhy) {
    struct Case {
        const char* node;
        std::optional<std::string> node_banner;  // the text of "chat-conn-error", if shown
    };
    const Case cases[] = {
        {"Local", std::nullopt},
        {"box", "\u26A0Node unreachable: WebSocket disconnected from remote node\u2715"},
    };
    setup->ws_connected = false;
    mount_page();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        app().node_name.set(c.node);
        app().node_error.set(std::nullopt);
        store().error_banner.set(std::nullopt);
        ui.settle();
        ui.set_value(field(), "do not lose this");
        EXPECT_TRUE(enter().prevent_default);
        EXPECT_EQ(field().value(), "do not lose this");
        EXPECT_EQ(session("s1")->draft, "do not lose this");
        EXPECT_TRUE(user_texts("s1").empty());
        EXPECT_FALSE(session("s1")->is_streaming);
        EXPECT_EQ(ui.find(by_class("chat-error-inline")).text(),
                  "\u26A0Not connected to agent\u2715");
        const auto conn = ui.find_all(by_class("chat-conn-error"));
        if (c.node_banner) {
            ASSERT_EQ(conn.size(), 1u);
            EXPECT_EQ(conn[0].text(), *c.node_banner);
        } else {
            EXPECT_TRUE(conn.empty());
        }
    }

    // Once connected, the same Enter sends it.
    store().ws_connected.set(true);
    ui.settle();
    enter();
    EXPECT_EQ(user_texts("s1"), std::vector<std::string>{"do not lose this"});
}

TEST_F(ComposerTest, FilesFromTheDialogAttachOnceAndGoWithTheMessage) {
    mount_page();
    std::optional<std::vector<std::string>> answer =
        std::vector<std::string>{"/tmp/a.txt", "/tmp/x/b.log", "/tmp/a.txt"};
    std::string title;
    ui.host().on_choose_files([&](const std::string& t, bool several) {
        title = t;
        EXPECT_TRUE(several);
        return answer;
    });
    auto attach = ui.find(ui::testing::by_attr("title", "Attach files"));
    ui.click(attach);
    ASSERT_TRUE(ui.run_until([&] { return ui.count(by_class("attachment-chip")) == 2; }));
    EXPECT_EQ(title, "Attach files");
    // Cancelled: nothing changes.
    answer = std::nullopt;
    ui.click(attach);
    ui.settle();
    EXPECT_EQ(ui.host().file_dialogs(), 2);
    EXPECT_EQ(ui.count(by_class("attachment-chip")), 2u);
    // Removing the first chip leaves the second.
    ui.click(ui.find_all(by_class("attachment-chip-remove"))[0]);
    ASSERT_EQ(ui.count(by_class("attachment-chip")), 1u);
    EXPECT_EQ(ui.find(by_class("attachment-chip-name")).text(), "b.log");
    EXPECT_TRUE(ui.find(by_class("chat-input-container")).has_class("has-text"));

    // Only a file, no text: it is sent, and the attachments are cleared.
    EXPECT_TRUE(enter().prevent_default);
    ASSERT_EQ(user_texts("s1").size(), 1u);
    EXPECT_NE(user_texts("s1")[0].find("b.log"), std::string::npos);
    // The composer's chips are gone (the timeline shows the sent file with the message).
    EXPECT_TRUE(ui.find(by_class("chat-input-area")).find_all(by_class("attachment-chip")).empty());
}

// What one key typed into a composer makes the page do, and how many chat-list rows the page
// holds, with `count` sessions in the list (one of them titled with 100,000 characters), one
// of them shown in the pane with a message and a second one streaming.
struct KeystrokeWork {
    std::map<std::string, int> renders;  // component -> renders
    std::size_t mutations = 0;
    std::size_t list_rows = 0;
};

KeystrokeWork work_of_one_key(std::size_t count) {
    ChatFixture f;
    for (std::size_t i = 0; i < count; ++i) {
        auto s = session_of("s" + std::to_string(i), "claude-sonnet-4");
        s.title = i == 1 ? std::string(100000, 'T') : "Session " + std::to_string(i);
        f.setup->sessions.push_back(std::move(s));
    }
    f.setup->layout = pane_grid::PaneNode::leaf(1, "s0");
    f.mount([] { return ui::component(ChatPage); });
    f.edit_session("s0", [](chat::SessionState& s) { s.messages.push_back(earlier_message()); });
    f.edit_session("s2", [](chat::SessionState& s) { s.is_streaming = true; });
    f.ui.set_value(f.ui.find(by_class("chat-input-field")), "h");

    KeystrokeWork work;
    work.list_rows = f.ui.count(by_class("session-item"));
    f.ui.renderer().set_render_observer(
        [&](const std::string& component) { ++work.renders[component]; });
    f.ui.host().on_apply([&](const ui::MutationBatch& batch) { work.mutations += batch.size(); });
    f.ui.set_value(f.ui.find(by_class("chat-input-field")), "hi");
    f.ui.renderer().set_render_observer({});
    f.ui.host().on_apply({});
    EXPECT_EQ(f.session("s0")->draft, "hi");
    return work;
}

// Typing touches the composer alone: nothing that shows the session list or the session's
// messages renders again, so a key costs the same with 10 sessions as with 10,000. The chat
// list holds only the rows near its view.
TEST(KeystrokeReachTest, AKeyRendersTheComposerAloneWhateverTheSessionCount) {
    const auto few = work_of_one_key(10);
    const auto many = work_of_one_key(10000);
    EXPECT_EQ(few.list_rows, 10u);
    EXPECT_LE(many.list_rows, 100u);
    EXPECT_EQ(few.renders, many.renders);
    EXPECT_EQ(few.mutations, many.mutations);
    ASSERT_FALSE(many.renders.empty());
    for (const auto& [component, renders] : many.renders) {
        EXPECT_NE(component.find("InputAreaProps"), std::string::npos) << component;
        EXPECT_EQ(renders, 1) << component;
    }
    EXPECT_LE(many.mutations, 4u);
}

TEST(SubmitDecisionTest, Table) {
    const std::vector<chat::AttachedFile> none;
    const std::vector<chat::AttachedFile> one{{"/a", "a"}};
    EXPECT_EQ(decide_submit("", none, true), SubmitDecision::Nothing);
    EXPECT_EQ(decide_submit(" \n\u3000", none, true), SubmitDecision::Nothing);
    EXPECT_EQ(decide_submit("", one, true), SubmitDecision::Send);
    EXPECT_EQ(decide_submit(" x ", none, true), SubmitDecision::Send);
    EXPECT_EQ(decide_submit(" x ", none, false), SubmitDecision::KeepOffline);
    EXPECT_EQ(decide_submit("", none, false), SubmitDecision::Nothing);
}

}  // namespace
}  // namespace telmor::pages
