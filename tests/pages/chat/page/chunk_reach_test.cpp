// What a streamed chunk makes the chat page render, counted: only what shows the session's
// turn, whatever the number of sessions in the list. The busy dot, the stop button and the
// workflow bar still follow the turn's start and end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/ws_decode.hpp"
#include "chat/ws/dispatch.hpp"
#include "pages/chat/chat_fixture.hpp"
#include "pages/chat/page/chat_page.hpp"

namespace telmor::pages {
namespace {

using testing::ChatFixture;
using testing::session_of;
using ui::testing::by_class;

chat::UiMessage message(std::string id, std::string role, std::string text) {
    chat::UiMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.segments.push_back(chat::TextSegment{std::move(text)});
    return m;
}

// A chat page with `count` sessions in the list: "s0" (untitled, so listed for its messages)
// shown in the pane with its turn running as request "r0", "s2" streaming in the background and
// "s1" titled with 100,000 characters.
struct StreamingPage : ChatFixture {
    explicit StreamingPage(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            auto s = session_of("s" + std::to_string(i), "claude-sonnet-4");
            if (i == 1)
                s.title = std::string(100000, 'T');
            else if (i > 0)
                s.title = "Session " + std::to_string(i);
            setup->sessions.push_back(std::move(s));
        }
        setup->layout = pane_grid::PaneNode::leaf(1, "s0");
        mount([] { return ui::component(ChatPage); });
        store().access().register_request("r0", "s0");
        edit_session("s0", [](chat::SessionState& s) {
            s.messages.push_back(message("u", "user", "go"));
            s.messages.push_back(message("a", "assistant", ""));
            s.messages.back().is_streaming = true;
            s.is_streaming = true;
            s.current_request_id = "r0";
        });
        edit_session("s2", [](chat::SessionState& s) { s.is_streaming = true; });
        chunk();  // the first one sets the status line
    }
    void chunk() {
        auto access = store().access();
        chat::dispatch_event(access, api::events::Chunk{"r0", "word "});
        ui.settle();
    }
    void set_streaming(const std::string& id, bool on) {
        edit_session(id, [on](chat::SessionState& s) { s.is_streaming = on; });
    }
};

using Renders = std::map<std::string, int>;  // component -> renders

template <typename F>
Renders renders_during(ChatFixture& f, F&& action) {
    Renders renders;
    f.ui.renderer().set_render_observer([&](const std::string& c) { ++renders[c]; });
    action();
    f.ui.renderer().set_render_observer({});
    return renders;
}

int renders_of(const Renders& renders, const std::string& props) {
    int n = 0;
    for (const auto& [component, count] : renders) {
        if (component.find(props) != std::string::npos)
            n += count;
    }
    return n;
}

// Chunks reach the timeline alone: neither the sidebar nor its rows, the pane or the composer
// render again, and the renders are the same with 10 sessions as with 10,000.
TEST(ChunkReachTest, AChunkRendersTheTimelineAloneWhateverTheSessionCount) {
    constexpr int chunks = 20;
    Renders few;
    Renders many;
    for (auto [count, out] :
         {std::pair{std::size_t{10}, &few}, std::pair{std::size_t{10000}, &many}}) {
        StreamingPage page(count);
        EXPECT_EQ(page.ui.count(by_class("session-busy-dot")), 2u) << count;
        *out = renders_during(page, [&] {
            for (int i = 0; i < chunks; ++i)
                page.chunk();
        });
        EXPECT_NE(page.ui.find(by_class("chat-messages")).text().find("word word"),
                  std::string::npos);
        EXPECT_EQ(page.ui.count(by_class("session-busy-dot")), 2u) << count;
        EXPECT_TRUE(page.ui.find(by_class("chat-send-btn")).has_class("streaming"));
    }
    EXPECT_EQ(few, many);
    ASSERT_FALSE(many.empty());
    for (const char* untouched : {"SessionRowProps", "InputAreaProps", "ChatPaneProps",
                                  "WorkflowBarProps", "a component without props"})
        EXPECT_EQ(renders_of(many, untouched), 0) << untouched;
    EXPECT_GT(renders_of(many, "MessageListProps"), 0);
}

// A turn that starts or ends renders the one row that shows it (its dot comes or goes), not the
// list; the pane and composer of the session shown follow their session's turn alone.
TEST(ChunkReachTest, ATurnStartingOrEndingRendersOnlyWhatShowsIt) {
    StreamingPage page(10000);
    auto renders = renders_during(page, [&] { page.set_streaming("s3", true); });
    EXPECT_EQ(renders_of(renders, "SessionRowProps"), 1);
    EXPECT_EQ(renders_of(renders, "a component without props"), 0);
    EXPECT_EQ(renders_of(renders, "InputAreaProps"), 0);
    EXPECT_EQ(renders_of(renders, "ChatPaneProps"), 0);
    EXPECT_EQ(page.ui.count(by_class("session-busy-dot")), 3u);

    renders = renders_during(page, [&] { page.set_streaming("s0", false); });
    EXPECT_EQ(renders_of(renders, "SessionRowProps"), 1);
    EXPECT_EQ(renders_of(renders, "a component without props"), 0);
    EXPECT_EQ(renders_of(renders, "InputAreaProps"), 1);
    EXPECT_EQ(renders_of(renders, "ChatPaneProps"), 1);
    EXPECT_EQ(page.ui.count(by_class("session-busy-dot")), 2u);
    EXPECT_FALSE(page.ui.find(by_class("chat-send-btn")).has_class("streaming"));
    EXPECT_EQ(page.ui.find(by_class("chat-send-btn")).text(), "\u2191");
}

// The chat list's listing rule still follows the states: an untitled session is listed once it
// holds a message.
TEST(ChunkReachTest, AnUntitledSessionIsListedOnceItHoldsAMessage) {
    StreamingPage page(10);
    page.store().sessions.update([](std::vector<api::ChatSession>& list) {
        list.push_back(session_of("fresh", "claude-sonnet-4"));
    });
    page.ui.settle();
    const auto before = page.ui.count(by_class("session-item"));
    page.edit_session("fresh", [](chat::SessionState&) {});
    EXPECT_EQ(page.ui.count(by_class("session-item")), before);
    page.edit_session("fresh", [](chat::SessionState& s) {
        s.messages.push_back(message("f", "user", "hello"));
    });
    EXPECT_EQ(page.ui.count(by_class("session-item")), before + 1);
}

}  // namespace
}  // namespace telmor::pages
