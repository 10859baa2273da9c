// The chat pane on the test host: its children, Escape, dropped files, the message menu's
// copies, the banners, the pill and the workflow bar.
#include <gtest/gtest.h>

#include "pages/chat/chat_fixture.hpp"
#include "pages/chat/chat_pane/chat_pane.hpp"
#include "pages/chat/widgets/new_content_pill.hpp"
#include "pages/chat/workflow_bar/workflow_bar.hpp"

namespace telmor::pages {
namespace {

using testing::ChatFixture;
using testing::session_of;
using ui::testing::by_class;
using ui::testing::by_tag;
using ui::testing::by_text;

// Lists one session "s1" before any mount, so a pane mounted with the default id finds a listed
// session. A test needing another id replaces setup->sessions before calling mount_pane.
struct ChatPaneTest : ::testing::Test, ChatFixture {
    ChatPaneTest() { setup->sessions = {session_of("s1", "claude-sonnet-4")}; }
    void mount_pane(std::string session = "s1") {
        // The id is captured by value because the host calls the child on each render, long after
        // mount_pane has returned. The pane receives the session id, pane id 1 and a true flag.
        mount([session] { return ui::component(ChatPane, ChatPaneProps{session, 1, true}); });
    }
    ui::testing::NodeView panel() { return ui.find(by_class("chat-panel")); }
    // Reads each chip's title attribute, which the drop test expects to hold the full path while
    // the chip text shows only the file name. A chip without a title yields an empty string.
    std::vector<std::string> attachment_paths() {
        std::vector<std::string> out;
        for (const auto& chip : ui.find_all(by_class("attachment-chip-name")))
            out.push_back(chip.attr("title").value_or(""));
        return out;
    }
};

TEST_F(ChatPaneTest, StacksItsChildrenInOrder) {
    mount_pane();
    auto p = panel();
    EXPECT_EQ(p.attr("data-session-id"), "s1");
    EXPECT_EQ(p.attr("tabindex"), "0");
    std::vector<std::string> order;
    // A section counts if it is the child itself or sits exactly once below it, so a wrapper
    // element still counts. The entries in order follow the panel's child order.
    for (const auto& child : p.children()) {
        for (const char* cls : {"workflow-bar", "chat-messages", "chat-input-area"}) {
            if (child.has_class(cls) || child.find_all(by_class(cls)).size() == 1)
                order.push_back(cls);
        }
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"workflow-bar", "chat-messages", "chat-input-area"}));
    // With nothing dragged, no menu opened and nothing below the view, the overlay, menu and pill
    // are all absent at first render.
    EXPECT_FALSE(ui.exists(by_class("drop-overlay")));
    EXPECT_FALSE(ui.exists(by_class("ctx-menu")));
    EXPECT_FALSE(ui.exists(by_class("new-content-pill")));
    EXPECT_EQ(ui.find(by_class("wf-agent-name")).text(), "Claude Code");
}

TEST_F(ChatPaneTest, EscapeStopsOnlyARunningTurn) {
    mount_pane();
    // While idle, Escape is not consumed. Once a request is running, Escape pressed in the input
    // field is expected to be consumed and to end streaming, so the key reaches the pane from its
    // child.
    auto idle = ui.press_key(panel(), {.key = "Escape"});
    EXPECT_FALSE(idle.prevent_default);

    // edit_session settles after the edit, so the pane has rendered the running state before the
    // key is pressed.
    edit_session("s1", [](chat::SessionState& s) {
        s.is_streaming = true;
        s.current_request_id = "r1";
    });
    auto running = ui.press_key(ui.find(by_class("chat-input-field")), {.key = "Escape"});
    EXPECT_TRUE(running.prevent_default);
    EXPECT_FALSE(session("s1")->is_streaming);
}

TEST_F(ChatPaneTest, DroppedFilesAttachOncePerPath) {
    mount_pane();
    ui.dispatch(panel(), "dragover");
    EXPECT_TRUE(ui.exists(by_class("drop-overlay")));
    ui.dispatch(panel(), "dragleave");
    EXPECT_FALSE(ui.exists(by_class("drop-overlay")));

    ui.dispatch(panel(), "dragover");
    // The drop repeats /tmp/a.txt; it is kept once and in first-seen order, and the drop also
    // hides the overlay.
    auto dropped = ui.dispatch(panel(), "drop",
                               Json{{"files", {"/tmp/a.txt", "/tmp/dir/b.md", "/tmp/a.txt"}}});
    EXPECT_TRUE(dropped.prevent_default);
    EXPECT_FALSE(ui.exists(by_class("drop-overlay")));
    EXPECT_EQ(attachment_paths(), (std::vector<std::string>{"/tmp/a.txt", "/tmp/dir/b.md"}));
    // A chip's text is the last path component, so "/tmp/dir/b.md" shows "b.md".
    EXPECT_EQ(ui.find_all(by_class("attachment-chip-name"))[1].text(), "b.md");

    // Again, with one new file and an old one: only the new one is added.
    ui.dispatch(panel(), "drop", Json{{"files", {"/tmp/dir/b.md", "/tmp/c"}}});
    EXPECT_EQ(attachment_paths(),
              (std::vector<std::string>{"/tmp/a.txt", "/tmp/dir/b.md", "/tmp/c"}));
    // A drop without files (text dragged in) changes nothing.
    ui.dispatch(panel(), "drop", Json{{"files", Json::array()}});
    // A drop event with no payload at all is also expected to leave the three attachments alone.
    ui.dispatch(panel(), "drop");
    EXPECT_EQ(attachment_paths().size(), 3u);
}

TEST_F(ChatPaneTest, MenuCopiesAnyTextExactly) {
    // The id itself holds characters special to a JavaScript template literal or string, so "Copy
    // Chat ID" is checked for escaping as well as the message text.
    const std::string id = "s-`${id}\\";
    // Backticks, "${", backslashes, quotes, a line break and a line separator.
    const std::string text = "a `b` ${c} \\d \"e\" 'f'\nline\u2028end";
    setup->sessions = {session_of(id, "")};
    mount_pane(id);
    edit_session(id, [&](chat::SessionState& s) {
        chat::UiMessage m;
        m.id = "m1";
        m.role = "user";
        m.segments.push_back(chat::TextSegment{text});
        s.messages.push_back(m);
    });
    std::vector<std::string> written;
    // Replaces the fixture's script handler. It keeps the argument of writeText( minus the
    // script's last two characters and parses it as JSON. Json::parse would throw unless the pane
    // writes the text as a JSON string literal, and equality then proves the text round-trips
    // exactly.
    ui.host().on_script([&](const std::string& script) {
        const std::string prefix = "return navigator.clipboard.writeText(";
        if (script.rfind(prefix, 0) == 0) {
            const auto literal = script.substr(prefix.size(), script.size() - prefix.size() - 2);
            written.push_back(Json::parse(literal).get<std::string>());
        }
        return ui::ScriptResult::success(nullptr);
    });
    struct Case {
        const char* entry;
        std::string expected;
    };
    // For a user message with one text segment, "Copy as Markdown" is expected to give the same
    // text as "Copy".
    const std::vector<Case> cases = {
        {"Copy", text},
        {"Copy as Markdown", text},
        {"Copy Chat ID", id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        written.clear();
        // The timeline opens the menu on the message it was asked for.
        ui.dispatch(ui.find(by_class("chat-bubble")), "contextmenu",
                    Json{{"client_x", 12.5}, {"client_y", 40.0}});
        ASSERT_TRUE(ui.exists(by_class("ctx-menu")));
        // The menu is placed at the event's client coordinates, printed so that 12.5 stays
        // "12.5px" and 40.0 becomes "40px".
        EXPECT_EQ(ui.find(by_class("ctx-menu")).attr("style"), "left:12.5px;top:40px;");
        ui.click(ui.find(by_text(c.entry).and_class("ctx-menu-item")));
        // The clipboard write goes through the script host and may not be done when click returns,
        // so the loop runs until the handler records it.
        ASSERT_TRUE(ui.run_until([&] { return !written.empty(); }));
        EXPECT_EQ(written.front(), c.expected);
        EXPECT_FALSE(ui.exists(by_class("ctx-menu")));
    }
}

TEST_F(ChatPaneTest, BannersComeNodeFirstAndDismissAlone) {
    mount_pane();
    EXPECT_FALSE(ui.exists(by_class("chat-conn-error")));
    EXPECT_FALSE(ui.exists(by_class("chat-error-inline")));
    // Both errors are set before a single settle, so their relative order comes from the pane's
    // layout, not from the order of the updates.
    app().node_error.set("timed out");
    store().error_banner.set("Send failed: closed");
    ui.settle();
    auto conn = ui.find(by_class("chat-conn-error"));
    auto inline_error = ui.find(by_class("chat-error-inline"));
    EXPECT_EQ(conn.text(), "\u26A0Node unreachable: timed out\u2715");
    EXPECT_EQ(inline_error.text(), "\u26A0Send failed: closed\u2715");
    auto parent_children = panel().children();
    std::size_t conn_at = 0, inline_at = 0;
    // Finds each banner's index among the panel's direct children. An id not found there leaves
    // its index at 0, so both banners must be direct children for the comparison to mean anything.
    for (std::size_t i = 0; i < parent_children.size(); ++i) {
        conn_at = parent_children[i].id() == conn.id() ? i : conn_at;
        inline_at = parent_children[i].id() == inline_error.id() ? i : inline_at;
    }
    EXPECT_LT(conn_at, inline_at);

    // Dismissing the inline banner clears only store().error_banner; the node banner stays until
    // its own dismiss clears app().node_error.
    ui.click(inline_error.find(by_class("chat-error-dismiss")));
    EXPECT_EQ(store().error_banner.peek(), std::nullopt);
    EXPECT_TRUE(ui.exists(by_class("chat-conn-error")));
    ui.click(ui.find(by_class("chat-conn-error")).find(by_class("chat-error-dismiss")));
    EXPECT_EQ(app().node_error.peek(), std::nullopt);
    EXPECT_FALSE(ui.exists(by_class("chat-conn-error")));
}

TEST_F(ChatPaneTest, AnUnknownSessionShowsTheFallbackAgent) {
    mount_pane("not-listed");
    // An id missing from the session list falls back to the agent name for an empty model. The
    // connection dot follows store().ws_connected, which ChatSetup starts as true.
    EXPECT_EQ(ui.find(by_class("wf-agent-name")).text(), chat::agent_name_for_model(""));
    EXPECT_TRUE(ui.find(by_class("wf-connection-dot")).has_class("connected"));
    store().ws_connected.set(false);
    ui.settle();
    EXPECT_TRUE(ui.find(by_class("wf-connection-dot")).has_class("disconnected"));
}

struct PillProps {
    ScrollController scroll;
    friend bool operator==(const PillProps&, const PillProps&) = default;
};

// The pill is mounted on its own TestUi, without the chat contexts, over a ScrollController made
// of signals from a separate Root. A click is expected to clear new_content_below and set
// at_bottom, which hides the pill again.
TEST(NewContentPillTest, ShowsWhileNewContentIsBelowAndScrollsDown) {
    ui::Root root;
    ScrollController scroll{root.signal(std::optional<ui::ElementHandle>{}), root.signal(false),
                            root.signal(false), root.signal(true)};
    ui::testing::TestUi ui;
    ui.mount(ui::component(NewContentPill, NewContentPillProps{scroll}));
    EXPECT_FALSE(ui.exists(by_class("new-content-pill")));
    scroll.new_content_below.set(true);
    ui.settle();
    EXPECT_EQ(ui.find(by_class("new-content-pill")).text(), "\u2193 New messages below");
    ui.click(by_class("new-content-pill"));
    EXPECT_FALSE(scroll.new_content_below.peek());
    EXPECT_TRUE(scroll.at_bottom.peek());
    EXPECT_FALSE(ui.exists(by_class("new-content-pill")));
}

// Paused overrides any phase, and no phase has a colour of its own. A phase containing "research"
// or "understand" as a substring shares one colour. "fix it", "ship" and the capitalised "Review"
// all get the default, so matching is case-sensitive.
TEST(WorkflowBarTest, PhaseColours) {
    struct Case {
        const char* name;
        bool paused;
        std::optional<std::string> phase;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"paused wins", true, "build", "#eab308"},
        {"no phase", false, std::nullopt, "#22c55e"},
        {"research", false, "deep research", "#f59e0b"},
        {"understand", false, "understand", "#f59e0b"},
        {"fix", false, "fix it", "#3b82f6"},
        {"review", false, "review", "#8b5cf6"},
        {"case-sensitive", false, "Review", "#3b82f6"},
        {"other", false, "ship", "#3b82f6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat::WorkflowContext context;
        context.active = true;
        context.paused = c.paused;
        context.phase_name = c.phase;
        EXPECT_EQ(phase_color(context), c.expected);
    }
}

// Going by the assertions, the last two props drive the connection dot (false gives
// "disconnected") and the streaming marker (true shows it). The fixture supplies the app context
// the bar reads its node name from.
TEST(WorkflowBarTest, ShowsTheActiveWorkflowAgentNodeAndStreaming) {
    ChatFixture f;
    chat::WorkflowContext context;
    context.active = true;
    context.problem_id = "P-7";
    context.chain_name = "bugfix";
    context.paused = true;
    context.is_read_only = true;
    context.phase_name = "build";
    context.step_index = 1;
    context.total_steps = 4;
    context.phase_remaining_secs = 30;
    context.chain_current_stage = 0;
    context.chain_total_stages = 0;  // no stage progress with a total of 0
    WorkflowBarProps props{context, "Codex", "C", std::nullopt, "#123456", false, true};
    f.mount([props] { return ui::component(WorkflowBar, props); });
    auto& ui = f.ui;
    EXPECT_EQ(ui.find(by_class("wf-label")).text(), "P-7 bugfix");
    EXPECT_EQ(ui.find(by_class("wf-dot")).attr("style"), "background:#eab308;");
    EXPECT_TRUE(ui.exists(by_class("wf-paused")));
    EXPECT_TRUE(ui.exists(by_class("wf-readonly")));
    // step_index is zero-based, so index 1 of 4 total shows "step 2/4".
    EXPECT_EQ(ui.find(by_class("wf-step-progress")).text(), "step 2/4");
    EXPECT_EQ(ui.find(by_class("wf-timer")).text(), "30s");
    EXPECT_FALSE(ui.exists(by_class("wf-stage-progress")));
    EXPECT_EQ(ui.find(by_class("wf-agent-icon")).attr("style"), "background:#123456;");
    EXPECT_EQ(ui.find(by_class("wf-agent-icon")).text(), "C");
    EXPECT_TRUE(ui.find(by_class("wf-connection-dot")).has_class("disconnected"));
    EXPECT_TRUE(ui.exists(by_class("wf-streaming")));
    EXPECT_FALSE(ui.exists(by_class("wf-remote-node")));
    // The remote-node label is absent until app().node_name holds a name and the page settles.
    f.app().node_name.set("build-box");
    ui.settle();
    EXPECT_EQ(ui.find(by_class("wf-remote-node")).text(), "Connected to: build-box");
}

// A default WorkflowContext is inactive, so the context section is absent. With a logo given, the
// agent shows as an image whose alt is the agent name and whose src is the logo path.
TEST(WorkflowBarTest, AnInactiveContextShowsOnlyTheAgent) {
    ChatFixture f;
    WorkflowBarProps props{
        chat::WorkflowContext{}, "Claude Code", "A", chat::ICON_CLAUDE, "#000", true, false};
    f.mount([props] { return ui::component(WorkflowBar, props); });
    EXPECT_FALSE(f.ui.exists(by_class("wf-context")));
    EXPECT_FALSE(f.ui.exists(by_class("wf-streaming")));
    auto logo = f.ui.find(by_class("wf-agent-logo"));
    EXPECT_EQ(logo.attr("alt"), "Claude Code");
    EXPECT_EQ(logo.attr("src"), std::string(chat::ICON_CLAUDE.path));
}

}  // namespace
}  // namespace telmor::pages
