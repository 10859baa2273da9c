// What a message the agent broadcasts costs, counted, from the event to the timeline's items as
// the list brings them up to date: the messages the timeline looks at and the ids read for the
// duplicate check must not grow with the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chat/send/plan.hpp"
#include "chat/state/contexts.hpp"
#include "chat/ws/dispatch.hpp"
#include "pages/chat/timeline/items.hpp"
#include "ui/root.hpp"

namespace telmor::pages {
namespace {

using chat::UiMessage;

UiMessage filler(std::size_t i) {
    UiMessage m;
    m.id = "m" + std::to_string(i);
    m.role = i % 2 ? "assistant" : "user";
    m.segments.push_back(chat::TextSegment{"message " + std::to_string(i)});
    return m;
}

// The store of the running window, one session of `length` messages, and the timeline's items
// kept up to date the way the list does it: told what the writes since its last look changed.
struct Session {
    ui::Root root;
    chat::ChatStore store;
    TimelineItems items;
    std::uint64_t seen_writes = 0;

    explicit Session(std::size_t length) {
        store.sessions = root.signal(std::vector<api::ChatSession>{});
        store.active_session = root.signal(std::optional<std::string>{});
        store.ws_connected = root.signal(true);
        store.error_banner = root.signal(std::optional<std::string>{});
        store.workflow_contexts = root.signal(chat::WorkflowContexts{});
        store.session_states = root.signal(chat::SessionSignals{});
        store.request_sessions = root.signal(chat::RequestSessions{});
        store.ws_handle = root.signal(std::optional<api::WsHandle>{});
        store.session_owner = std::make_shared<chat::SessionSignalOwner>();
        auto access = store.access();
        access.edit_or_create_session("s", [&](chat::SessionState& s) {
            for (std::size_t i = 0; i < length; ++i)
                s.messages.push_back(filler(i));
        });
        look();
    }

    const chat::SessionState& state() const { return *store.read_session("s"); }

    void look() {
        const std::uint64_t writes = store.session_writes("s");
        const auto edited = state().message_edits.since(seen_writes, writes);
        seen_writes = writes;
        items.update(state().messages, "claude", edited ? &*edited : nullptr);
    }

    void broadcast(const std::string& id) {
        auto access = store.access();
        (void)chat::dispatch_event(
            access, chat::event::NewMessage{"s", id, "assistant", "broadcast " + id, std::nullopt,
                                            std::nullopt, std::nullopt});
        look();
    }
};

// Per broadcast message, with a session of 50 and of 20,000 messages, idle and while a turn
// streams (the message then goes in front of the answer): the timeline looks at the new message
// (and the answer after it) alone, and no id is read again for the duplicate check.
TEST(BroadcastCost, AMessageCostsTheTimelineTheSameWhateverTheSessionLength) {
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "while a turn streams" : "idle");
        std::vector<std::size_t> visited;
        std::vector<std::size_t> indexed;
        for (const std::size_t length : {50u, 20000u}) {
            Session session(length);
            if (streaming) {
                auto access = session.store.access();
                (void)chat::plan_send(access, "s", "go", {});
                session.look();
            }
            session.broadcast("first");  // the first lookup indexes the session once
            const std::size_t indexed_before = session.state().message_ids.entries_indexed();
            for (int i = 0; i < 20; ++i) {
                session.broadcast("b" + std::to_string(i));
                visited.push_back(session.items.visited_last_update());
                EXPECT_EQ(session.items.rebuilt_last_update(), 1u);
            }
            // A duplicate is found without reading the session again, and changes nothing.
            const std::size_t count = session.state().messages.size();
            session.broadcast("b3");
            session.broadcast("m7");
            EXPECT_EQ(session.state().messages.size(), count);
            indexed.push_back(session.state().message_ids.entries_indexed() - indexed_before);

            const auto& messages = session.state().messages;
            const std::size_t last_broadcast = messages.size() - (streaming ? 2 : 1);
            EXPECT_EQ(messages[last_broadcast].id, "b19");
            const auto whole = build_items(messages, "claude");
            ASSERT_EQ(session.items.items().size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i)
                ASSERT_EQ(*session.items.items()[i], whole[i]) << i;
        }
        // The new message, and the streaming answer behind it when a turn runs.
        EXPECT_EQ(visited.front(), streaming ? 2u : 1u);
        EXPECT_TRUE(std::all_of(visited.begin(), visited.end(),
                                [&](std::size_t v) { return v == visited.front(); }));
        EXPECT_EQ(indexed, (std::vector<std::size_t>{0, 0}));
    }
}

}  // namespace
}  // namespace telmor::pages
