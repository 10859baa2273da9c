// The timeline component on the test host: the items' trees, the menu and copy, card toggles,
// following the end, and the window of shown items in a long session.
#include <gtest/gtest.h>

#include <memory>

#include "base/json.hpp"
#include "chat/send/plan.hpp"
#include "chat/state/contexts.hpp"
#include "chat/state/mutations.hpp"
#include "chat/ws/dispatch.hpp"
#include "pages/chat/timeline/message_list.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

using chat::TextSegment;
using chat::ToolCallSegment;
using chat::UiMessage;
using ui::ElementOp;
using ui::ScriptResult;
using ui::testing::by_class;
using ui::testing::TestUi;

struct ListSetup {
    chat::ChatStore store;
    MessageListProps list;
};
struct ProviderProps {
    std::shared_ptr<ListSetup> setup;
    friend bool operator==(const ProviderProps&, const ProviderProps&) = default;
};
ui::Element Provider(const ProviderProps& p) {
    ui::provide_context(p.setup->store);
    return ui::component(MessageList, p.setup->list);
}

UiMessage text_message(std::string id, std::string role, std::string text) {
    UiMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.segments.push_back(TextSegment{std::move(text)});
    return m;
}

UiMessage card_message(std::string id, std::string tool_name, std::string input) {
    UiMessage m;
    m.id = std::move(id);
    m.role = "assistant";
    ToolCallSegment call;
    call.tool_name = std::move(tool_name);
    call.input = std::move(input);
    call.result = "result of " + m.id;
    call.status = chat::ToolCallStatus::Done;
    m.segments.push_back(call);
    return m;
}

struct TimelineHarness {
    ui::Root root;
    std::shared_ptr<ListSetup> setup = std::make_shared<ListSetup>();
    TestUi ui;
    ScrollController scroll{root.signal(std::optional<ui::ElementHandle>{}), root.signal(true),
                            root.signal(false), root.signal(false)};
    // The container's geometry as Measure reports it.
    double scroll_top = 0, client_height = 600, scroll_height = 600;

    TimelineHarness() {
        auto& s = setup->store;
        s.sessions = root.signal(std::vector<api::ChatSession>{});
        s.active_session = root.signal(std::optional<std::string>{});
        s.ws_connected = root.signal(true);
        s.error_banner = root.signal(std::optional<std::string>{});
        s.workflow_contexts = root.signal(chat::WorkflowContexts{});
        s.session_states = root.signal(chat::SessionSignals{});
        s.request_sessions = root.signal(chat::RequestSessions{});
        s.ws_handle = root.signal(std::optional<api::WsHandle>{});
        s.session_owner = std::make_shared<chat::SessionSignalOwner>();
        setup->list = {"s1",
                       scroll,
                       root.signal(0.0),
                       root.signal(0.0),
                       root.signal(std::string()),
                       root.signal(false)};
        api::ChatSession session;
        session.id = "s1";
        session.agent_model = "claude-sonnet-4";
        s.sessions.set({session});
        ui.host().on_script([](const std::string&) { return ScriptResult::success(true); });
        ui.host().on_element_call([this](const ui::testing::RecordedElementCall& call) {
            if (call.op != ElementOp::Measure)
                return ScriptResult::success(nullptr);
            // Like the page: an element that has left it is not measured.
            if (!ui::testing::NodeView(ui, call.node).exists())
                return ScriptResult::failure("no such element");
            return ScriptResult::success(Json{{"x", 0},
                                              {"y", 0},
                                              {"width", 800},
                                              {"height", item_height(call.node)},
                                              {"scroll_top", scroll_top},
                                              {"scroll_left", 0},
                                              {"scroll_width", 800},
                                              {"scroll_height", scroll_height},
                                              {"client_width", 800},
                                              {"client_height", client_height}});
        });
    }

    // Every item measures `item_px` but a message saying "tall", which measures 2000.
    double item_px = 50;
    double item_height(ui::NodeId node) {
        ui::testing::NodeView view(ui, node);
        if (view.has_class("chat-msg") && view.text().find("tall") != std::string::npos)
            return 2000;
        return item_px;
    }
    double spacer_height(std::size_t which) {
        auto spacers = ui.find_all(by_class("chat-spacer"));
        EXPECT_EQ(spacers.size(), 2u);
        return std::stod(spacers.at(which).style("height").value_or("-1"));
    }
    void edit(const std::function<void(chat::SessionState&)>& fn) {
        setup->store.access().edit_or_create_session("s1", [&](chat::SessionState& s) { fn(s); });
        ui.settle();
    }
    void mount() {
        ui.mount(ui::component(Provider, ProviderProps{setup}));
        ASSERT_TRUE(ui.run_until([&] { return scroll.revealed.peek(); }));
        ui.settle();
    }
    std::size_t scroll_requests() {
        std::size_t n = 0;
        for (const auto& call : ui.host().element_calls())
            n += call.op == ElementOp::ScrollTo ? 1 : 0;
        return n;
    }
    // Whether a message whose Markdown is exactly `text` is in the page.
    bool shows(const std::string& text) {
        for (const char* cls : {"msg-text", "md-block"})
            for (const auto& node : ui.find_all(by_class(cls)))
                if (node.inner_html() == "<p>" + text + "</p>\n")
                    return true;
        return false;
    }
    // The user scrolls the container: the page's scroll event and what Measure then reports.
    void user_scrolls_to(double top) {
        scroll_top = top;
        ui.dispatch(ui.find(by_class("chat-messages")), "scroll",
                    Json{{"scroll_top", top},
                         {"client_height", client_height},
                         {"scroll_height", scroll_height}});
        ui.settle();
    }
    // The page reports a new size of the container.
    void container_resized(double width, double height) {
        client_height = height;
        ui.dispatch(ui.find(by_class("chat-messages")), "resize",
                    Json{{"scroll_top", scroll_top},
                         {"client_width", width},
                         {"client_height", height},
                         {"scroll_height", scroll_height}});
        ui.settle();
    }
    std::size_t measures_since(std::size_t first_call) {
        const auto& calls = ui.host().element_calls();
        std::size_t n = 0;
        for (std::size_t i = first_call; i < calls.size(); ++i)
            n += calls[i].op == ElementOp::Measure ? 1u : 0u;
        return n;
    }
    void fill(int count) {
        edit([count](chat::SessionState& s) {
            for (int i = 0; i < count; ++i)
                s.messages.push_back(text_message("m" + std::to_string(i),
                                                  i % 2 ? "assistant" : "user",
                                                  "message " + std::to_string(i)));
        });
    }
};

struct TimelineFixture : TimelineHarness, ::testing::Test {};

// A chunk late in a long answer changes the page as little as one early in it: a few mutations,
// carrying no more HTML than the answer's last block, and each write of a chunk names the one
// message it changed.
TEST_F(TimelineFixture, AStreamedChunkRewritesOnlyTheAnswersLastBlock) {
    edit([](chat::SessionState&) {});
    mount();
    auto access = setup->store.access();
    const std::string rid = chat::plan_send(access, "s1", "go", {}).turn->request_id;
    ui.settle();
    std::size_t ops = 0;
    std::size_t html_bytes = 0;
    ui.host().on_apply([&](const ui::MutationBatch& batch) {
        ops += batch.size();
        for (const auto& m : batch.ops)
            if (m.op == ui::OpCode::SetInnerHtml)
                html_bytes += m.value.size();
    });
    const std::string unit = "Some words of the answer, then a list:\n\n- one\n- two\n\n";
    std::size_t most_ops_early = 0, most_ops_late = 0, most_html_early = 0, most_html_late = 0;
    for (int round = 0; round < 60; ++round) {
        for (std::size_t at = 0; at < unit.size(); at += 5) {
            const std::uint64_t before = setup->store.session_writes("s1");
            ops = html_bytes = 0;
            chat::dispatch_event(access, chat::event::Chunk{rid, unit.substr(at, 5)});
            const auto* state = setup->store.read_session("s1");
            ASSERT_EQ(state->message_edits.since(before, setup->store.session_writes("s1")),
                      (chat::MessageChanges{{state->messages.size() - 1}, {}}));
            ui.settle();
            (round < 3 ? most_ops_early : most_ops_late) =
                std::max(round < 3 ? most_ops_early : most_ops_late, ops);
            (round < 3 ? most_html_early : most_html_late) =
                std::max(round < 3 ? most_html_early : most_html_late, html_bytes);
        }
    }
    // A new group of blocks now and then adds its own element.
    EXPECT_LE(most_ops_late, most_ops_early + 6);
    EXPECT_LE(most_html_late, most_html_early);
    EXPECT_LT(most_html_late, 2 * unit.size());
    // All of it shown, block by block.
    EXPECT_GT(ui.find_all(by_class("md-block")).size(), 100u);
    EXPECT_NE(ui.html().find("<li>two</li>"), std::string::npos);
}

// One paragraph that grows for the whole answer, a few bytes a chunk: what the page is sent
// grows with the answer's length, not with its square, and the page holds every chunk.
TEST(TimelineStreamingParagraph, ThePageIsSentBytesInProportionToTheAnswer) {
    auto bytes_for = [](std::size_t chunks) {
        TimelineHarness h;
        h.edit([](chat::SessionState&) {});
        h.mount();
        auto access = h.setup->store.access();
        const std::string rid = chat::plan_send(access, "s1", "go", {}).turn->request_id;
        h.ui.settle();
        std::size_t bytes = 0;
        h.ui.host().on_apply([&](const ui::MutationBatch& batch) {
            for (const auto& m : batch.ops)
                bytes += m.value.size();
        });
        for (std::size_t i = 0; i < chunks; ++i) {
            chat::dispatch_event(access, chat::event::Chunk{rid, "zq "});
            h.ui.settle();
        }
        h.ui.host().on_apply({});
        // Every chunk in the page, converted or waiting.
        std::string page;
        bool in_tag = false;
        for (const char ch : h.ui.html()) {
            in_tag = ch == '<' || (in_tag && ch != '>');
            if (!in_tag && ch != '>')
                page += ch;
        }
        std::size_t shown = 0;
        for (auto at = page.find("zq"); at != std::string::npos; at = page.find("zq", at + 2))
            ++shown;
        EXPECT_EQ(shown, chunks);
        return bytes;
    };
    const std::size_t few = bytes_for(3000);
    const std::size_t many = bytes_for(30000);
    EXPECT_LE(many, 12 * few) << few << " then " << many;
}

TEST_F(TimelineFixture, RendersEachKindOfItem) {
    edit([](chat::SessionState& s) {
        s.messages.push_back(text_message("u1", "user", "[Attached: a.rs, b.md] **please** look"));
        s.messages.push_back(text_message("a1", "assistant", "first"));
        s.messages.push_back(text_message("a2", "assistant", "second, same header"));
        auto threaded = text_message("a3", "assistant", "from a thread");
        threaded.thread_id = "th-1";
        s.messages.push_back(
            card_message("c1", "read_file", R"({"path":"<img src=x onerror=alert(1)>"})"));
        s.messages.push_back(threaded);
        s.messages.push_back(text_message("t1", "system", "[Task started] Build it"));
        s.status_text = "Thinking...";
    });
    mount();
    EXPECT_TRUE(ui.find(by_class("chat-messages")).has_class("ready"));
    auto user = ui.find(by_class("user"));
    EXPECT_EQ(user.find(by_class("chat-msg-label")).text(), "You");
    EXPECT_EQ(user.find_all(by_class("attachment-chip-name")).size(), 2u);
    EXPECT_EQ(user.find(by_class("msg-text")).inner_html(),
              "<p><strong>please</strong> look</p>\n");
    // Consecutive agent texts share one header; after a card the next one has its own.
    EXPECT_EQ(ui.count(by_class("agent")), 3u);
    EXPECT_EQ(ui.count(by_class("chat-msg-label")), 3u);
    EXPECT_EQ(ui.find(by_class("threaded")).find(by_class("chat-thread-badge")).attr("title"),
              "th-1");
    // A value from the agent in a card header is text, never markup.
    auto desc = ui.find(by_class("tool-call-desc"));
    EXPECT_EQ(desc.text(), "Read <img src=x onerror=alert(1)>");
    EXPECT_TRUE(desc.find_all(ui::testing::by_tag("img")).empty());
    EXPECT_EQ(ui.find(by_class("task-card")).attr("class"), "task-card running");
    EXPECT_EQ(ui.find(by_class("task-card-id")).text(), "t1");
    EXPECT_EQ(ui.find(by_class("chat-live-status")).attr("class"), "chat-live-status");
    EXPECT_FALSE(ui.exists(by_class("chat-streaming-indicator")));

    edit([](chat::SessionState& s) { s.set_status("Cancelled", true); });
    EXPECT_EQ(ui.find(by_class("chat-live-status")).attr("class"), "chat-live-status cancelled");
    edit([](chat::SessionState& s) { s.status_text.clear(); });
    EXPECT_FALSE(ui.exists(by_class("chat-live-status")));
}

TEST_F(TimelineFixture, ThinkingShowsOnlyUntilTheFirstItem) {
    edit([](chat::SessionState& s) {
        UiMessage placeholder;
        placeholder.id = "p";
        placeholder.role = "assistant";
        placeholder.is_streaming = true;
        s.messages.push_back(placeholder);
    });
    mount();
    EXPECT_EQ(ui.find(by_class("chat-streaming-text")).text(), "Thinking");
    EXPECT_EQ(ui.count(by_class("chat-streaming-dot")), 3u);
    edit([](chat::SessionState& s) {
        s.messages[0].segments.push_back(TextSegment{"Hi"});
        s.messages[0].touch();
    });
    EXPECT_FALSE(ui.exists(by_class("chat-streaming-indicator")));
}

// What the user reads, top to bottom: "You: text", "agent: text", with "(queued)" on a text
// still waiting.
std::vector<std::string> transcript(TestUi& ui) {
    std::vector<std::string> out;
    for (const auto& msg : ui.find_all(by_class("chat-msg"))) {
        const bool user = msg.has_class("user");
        std::string line = user ? "You: " : "agent: ";
        for (const auto& text : msg.find_all(by_class("msg-text"))) {
            bool in_tag = false;
            for (char c : text.inner_html()) {
                if (c == '<' || c == '>')
                    in_tag = c == '<';
                else if (!in_tag)
                    line += c;
            }
        }
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (msg.has_class("waiting")) {
            EXPECT_TRUE(user);
            EXPECT_EQ(msg.find(by_class("chat-msg-waiting")).text(), "Queued");
            line += " (queued)";
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(TimelineFixture, AQueuedTextWaitsBelowTheRunningAnswerAndIsAnsweredRightBelowIt) {
    using Lines = std::vector<std::string>;
    edit([](chat::SessionState& s) {
        chat::add_user_message(s, "s1", "first", "u1", 100);
        chat::start_streaming(s, "s1", "r1", 100);
        s.messages[1].segments.push_back(TextSegment{"one, streaming"});
        chat::queue_message(s, "s1", "second");
    });
    mount();
    EXPECT_EQ(transcript(ui),
              (Lines{"You: first", "agent: one, streaming", "You: second (queued)"}));
    EXPECT_EQ(ui.find(by_class("live-status-text")).text(), "Thinking... (1 queued)");

    // The first answer streams on above the waiting text.
    edit([](chat::SessionState& s) {
        chat::streaming_message(s.messages)->segments.push_back(TextSegment{" and more"});
        chat::streaming_message(s.messages)->touch();
    });
    EXPECT_EQ(transcript(ui),
              (Lines{"You: first", "agent: one, streaming and more", "You: second (queued)"}));

    // Its turn comes: the text stops waiting and its answer streams right below it.
    edit([](chat::SessionState& s) {
        auto next = chat::complete_turn(s, 200);
        ASSERT_TRUE(next.has_value());
        chat::start_queued_turn(s, "r2", next->message_id, 300);
        chat::streaming_message(s.messages)->segments.push_back(TextSegment{"two"});
    });
    EXPECT_EQ(transcript(ui),
              (Lines{"You: first", "agent: one, streaming and more", "You: second", "agent: two"}));
    EXPECT_FALSE(ui.exists(by_class("waiting")));
}

TEST_F(TimelineFixture, CopyPutsTheTextIntoTheScriptAsALiteralAndTheMenuOpens) {
    const std::string tricky = "a `tick` ${x} \\ \"q\"\nline\xE2\x80\xA8";
    edit([&](chat::SessionState& s) {
        s.messages.push_back(text_message("a1", "assistant", tricky));
    });
    mount();
    ui.click(by_class("msg-copy-btn"));
    ASSERT_TRUE(ui.run_until([&] { return !ui.host().scripts().empty(); }));
    const std::string& script = ui.host().scripts().back();
    const auto open = script.find('(');
    const auto close = script.rfind(')');
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(Json::parse(script.substr(open + 1, close - open - 1)).get<std::string>(), tricky);

    auto outcome = ui.dispatch(ui.find(by_class("chat-bubble")), "contextmenu",
                               Json{{"client_x", 12.0}, {"client_y", 34.0}});
    EXPECT_TRUE(outcome.prevent_default);
    EXPECT_TRUE(setup->list.menu_open.peek());
    EXPECT_EQ(setup->list.menu_text.peek(), tricky);
    EXPECT_EQ(setup->list.menu_x.peek(), 12.0);
    EXPECT_EQ(setup->list.menu_y.peek(), 34.0);
}

TEST_F(TimelineFixture, CardsToggleOnClick) {
    edit([](chat::SessionState& s) {
        s.messages.push_back(card_message("c1", "shell", R"({"command":"ls"})"));
        s.messages.push_back(card_message("c2", "lsp_hover", R"({"path":"a.rs"})"));
    });
    mount();
    auto cards = ui.find_all(by_class("tool-call"));
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_FALSE(cards[0].has_class("open"));
    EXPECT_EQ(cards[0].find(by_class("tool-call-result")).text(), "result of c1");
    ui.click(cards[1]);
    EXPECT_TRUE(ui.find_all(by_class("tool-call"))[1].has_class("open"));
    EXPECT_FALSE(ui.find_all(by_class("tool-call"))[0].has_class("open"));
    ui.click(ui.find_all(by_class("tool-call"))[1]);
    EXPECT_FALSE(ui.find_all(by_class("tool-call"))[1].has_class("open"));
}

// The results of the cards shown open, in order.
std::vector<std::string> open_cards(TestUi& ui) {
    std::vector<std::string> open;
    for (const auto& card : ui.find_all(by_class("tool-call")))
        if (card.has_class("open"))
            open.push_back(card.find(by_class("tool-call-result")).text());
    return open;
}

// A flipped card stays flipped, and no other becomes so, when messages before it come and go
// (a queued text leaves at a disconnect, a broadcast lands before the streaming answer).
TEST(Timeline, AFlippedCardStaysWithItsCallWhenMessagesBeforeItChange) {
    struct Case {
        const char* name;
        std::function<void(std::vector<UiMessage>&)> change;
    };
    const std::vector<Case> cases = {
        {"queued text removed", [](auto& m) { m.erase(m.begin() + 1); }},
        {"card before it removed", [](auto& m) { m.erase(m.begin()); }},
        {"message inserted just before it",
         [](auto& m) { m.insert(m.begin() + 2, text_message("b1", "user", "broadcast")); }},
        {"card inserted at the front",
         [](auto& m) { m.insert(m.begin(), card_message("c0", "shell", R"({"command":"pwd"})")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineHarness fixture;
        fixture.edit([](chat::SessionState& s) {
            s.messages.push_back(card_message("c1", "shell", R"({"command":"ls"})"));
            s.messages.push_back(text_message("q1", "user", "queued"));
            s.messages.push_back(card_message("c2", "shell", R"({"command":"make"})"));
            auto streaming = card_message("c3", "shell", R"({"command":"git status"})");
            streaming.is_streaming = true;
            s.messages.push_back(streaming);
        });
        fixture.mount();
        fixture.ui.click(fixture.ui.find_all(by_class("tool-call"))[1]);
        ASSERT_EQ(open_cards(fixture.ui), std::vector<std::string>{"result of c2"});

        fixture.edit([&](chat::SessionState& s) { c.change(s.messages); });
        EXPECT_EQ(open_cards(fixture.ui), std::vector<std::string>{"result of c2"});
        // And a click on it flips it back.
        for (const auto& card : fixture.ui.find_all(by_class("tool-call")))
            if (card.has_class("open"))
                fixture.ui.click(card);
        EXPECT_TRUE(open_cards(fixture.ui).empty());
    }
}

TEST_F(TimelineFixture, FollowsTheEndWhileAtTheBottomAndStaysPutAboveIt) {
    edit([](chat::SessionState& s) {
        s.messages.push_back(text_message("a1", "assistant", "start"));
    });
    mount();
    const auto after_mount = scroll_requests();
    // Chunks while at the bottom: the view follows, with at most one request in flight.
    for (int i = 0; i < 20; ++i)
        edit([](chat::SessionState& s) {
            std::get<TextSegment>(s.messages[0].segments[0]).text += " more";
            s.messages[0].touch();
        });
    ASSERT_TRUE(ui.run_until([&] { return scroll_requests() > after_mount; }));
    EXPECT_LE(scroll_requests() - after_mount, 20u);
    // At the bottom the page holds the list at its end and keeps no anchor; scrolled up, the
    // other way round.
    EXPECT_EQ(ui.find(by_class("chat-messages")).attr("data-scroll-anchor"), std::nullopt);
    EXPECT_EQ(ui.find(by_class("chat-messages")).attr("data-pin-end"), "");

    // The user scrolls far up: nothing moves, and a new message raises the pill.
    scroll_height = 5000;
    user_scrolls_to(100);
    ASSERT_TRUE(ui.run_until([&] { return !scroll.at_bottom.peek(); }));
    ui.settle();
    EXPECT_EQ(ui.find(by_class("chat-messages")).attr("data-scroll-anchor"), "");
    EXPECT_EQ(ui.find(by_class("chat-messages")).attr("data-pin-end"), std::nullopt);
    const auto before = scroll_requests();
    edit([](chat::SessionState& s) {
        std::get<TextSegment>(s.messages[0].segments[0]).text += " more";
        s.messages[0].touch();
    });
    edit([](chat::SessionState& s) { s.messages.push_back(text_message("a2", "user", "next")); });
    ui.settle();
    EXPECT_EQ(scroll_requests(), before);
    EXPECT_TRUE(scroll.new_content_below.peek());
}

TEST_F(TimelineFixture, ALongSessionShowsAWindowOfItems) {
    edit([](chat::SessionState& s) {
        for (int i = 0; i < 5000; ++i) {
            if (i % 10 == 5)
                s.messages.push_back(
                    card_message("m" + std::to_string(i), "shell", R"({"command":"ls"})"));
            else
                s.messages.push_back(text_message("m" + std::to_string(i),
                                                  i % 2 ? "assistant" : "user",
                                                  "message " + std::to_string(i)));
        }
    });
    mount();
    // At the bottom: the last message is shown, the first is not, and far fewer items are.
    EXPECT_TRUE(shows("message 4999"));
    EXPECT_FALSE(shows("message 0"));
    EXPECT_LT(ui.count(by_class("chat-msg")) + ui.count(by_class("tool-call")), 200u);
    auto spacers = ui.find_all(by_class("chat-spacer"));
    ASSERT_EQ(spacers.size(), 2u);
    EXPECT_NE(spacers[0].style("height"), "0px");

    // To the top: the first message shows; a card toggled there stays toggled after a trip
    // to the end and back.
    scroll_height = 400000;
    user_scrolls_to(0);
    ASSERT_TRUE(ui.run_until([&] { return shows("message 0"); }));
    EXPECT_FALSE(shows("message 4999"));
    auto first_card = ui.find_all(by_class("tool-call"))[0];
    ui.click(first_card);
    EXPECT_TRUE(ui.find_all(by_class("tool-call"))[0].has_class("open"));
    user_scrolls_to(399400);
    ASSERT_TRUE(ui.run_until([&] { return shows("message 4999"); }));
    user_scrolls_to(0);
    ASSERT_TRUE(ui.run_until([&] { return shows("message 0"); }));
    EXPECT_TRUE(ui.find_all(by_class("tool-call"))[0].has_class("open"));
    EXPECT_FALSE(ui.find_all(by_class("tool-call"))[1].has_class("open"));
}

// A measured height belongs to its item: when a message above the shown ones leaves, the
// space above the window loses that message's height, not whatever height sat at its place.
TEST_F(TimelineFixture, MeasuredHeightsStayWithTheirItemsWhenAnEarlierMessageLeaves) {
    edit([](chat::SessionState& s) {
        s.messages.push_back(text_message("m0", "user", "tall message"));
        for (int i = 1; i < 400; ++i)
            s.messages.push_back(text_message("m" + std::to_string(i), i % 2 ? "assistant" : "user",
                                              "message " + std::to_string(i)));
    });
    mount();
    // The first message is measured while shown at the top; then back to the end.
    scroll_height = 400 * 50 + 2000;
    user_scrolls_to(0);
    ASSERT_TRUE(ui.run_until([&] { return shows("tall message"); }));
    ui.settle();
    user_scrolls_to(scroll_height - client_height);
    ASSERT_TRUE(ui.run_until([&] { return scroll.at_bottom.peek() && shows("message 399"); }));
    // Spacers take the heights measured since the last render on the next one.
    edit([](chat::SessionState& s) { s.status_text = "Thinking..."; });
    const double above = spacer_height(0);
    ASSERT_GT(above, 2000);

    edit([](chat::SessionState& s) { s.messages.erase(s.messages.begin()); });
    ASSERT_TRUE(ui.run_until([&] { return shows("message 399"); }));
    EXPECT_DOUBLE_EQ(spacer_height(0), above - 2000);
}

// The page holds a list at the bottom at its end from the batch that shows it: the list is
// shown at once, without waiting for the reveal (a pane mounted anew by a split stays visible).
TEST_F(TimelineFixture, AListAtTheBottomIsShownBeforeTheRevealEnds) {
    fill(10);
    ui.mount(ui::component(Provider, ProviderProps{setup}));
    EXPECT_FALSE(scroll.revealed.peek());
    EXPECT_TRUE(ui.find(by_class("chat-messages")).has_class("ready"));
    EXPECT_EQ(ui.find(by_class("chat-messages")).attr("data-pin-end"), "");
    ASSERT_TRUE(ui.run_until([&] { return scroll.revealed.peek(); }));
}

// After one scroll through the history, a change above the window (the first message leaves,
// so every item moves) measures only the items in the page, not every item ever shown.
TEST_F(TimelineFixture, AfterAScrollThroughTheHistoryOnlyShownItemsAreMeasured) {
    fill(3000);
    mount();
    scroll_height = 3000 * 50;
    for (double top = scroll_height - client_height; top > 0; top -= 1500)
        user_scrolls_to(top);
    user_scrolls_to(0);
    ASSERT_TRUE(ui.run_until([&] { return shows("message 0"); }));
    user_scrolls_to(scroll_height - client_height);
    ASSERT_TRUE(ui.run_until([&] { return scroll.at_bottom.peek() && shows("message 2999"); }));
    ui.settle();

    const std::size_t shown_before = ui.count(by_class("chat-msg"));
    const auto first_call = ui.host().element_calls().size();
    edit([](chat::SessionState& s) { s.messages.erase(s.messages.begin()); });
    ui.settle();
    // Each item in the page before or after is measured at most once: the moved ones, and any
    // the window took in.
    EXPECT_GT(measures_since(first_call), 0u);
    EXPECT_LE(measures_since(first_call), shown_before + ui.count(by_class("chat-msg")));
}

// A new width re-measures the shown items and lays the list out with their new heights once
// they are in; a new height alone measures nothing and shows as many items as the view needs.
TEST_F(TimelineFixture, ANewSizeOfTheContainerLaysTheListOutAgain) {
    fill(400);
    mount();
    container_resized(800, client_height);  // the first report: the size it was mounted at
    const std::size_t at_50px = ui.count(by_class("chat-msg"));

    item_px = 100;
    auto first_call = ui.host().element_calls().size();
    container_resized(400, client_height);
    EXPECT_EQ(measures_since(first_call), at_50px);
    ASSERT_TRUE(ui.run_until([&] { return ui.count(by_class("chat-msg")) < at_50px; }));
    EXPECT_TRUE(shows("message 399"));
    const std::size_t at_100px = ui.count(by_class("chat-msg"));

    first_call = ui.host().element_calls().size();
    container_resized(400, client_height * 2);
    EXPECT_EQ(measures_since(first_call), ui.count(by_class("chat-msg")) - at_100px);
    EXPECT_GT(ui.count(by_class("chat-msg")), at_100px);
    EXPECT_TRUE(shows("message 399"));
}

}  // namespace
}  // namespace telmor::pages
