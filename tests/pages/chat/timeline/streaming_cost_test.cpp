// What a streamed chunk costs the timeline's items, counted: the Markdown converted and the
// messages looked at must not grow with the answer before it or the session around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/state/session_state.hpp"
#include "pages/chat/timeline/items.hpp"
#include "util/markdown.hpp"
#include "util/markdown_budget.hpp"

namespace telmor::pages {
namespace {

using chat::TextSegment;
using chat::UiMessage;

UiMessage text_message(std::string id, std::string role, std::string text) {
    UiMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.segments.push_back(TextSegment{std::move(text)});
    return m;
}

// A few kinds of block, a few hundred bytes.
std::string answer_unit() {
    return "A paragraph of the answer with `code` and **bold** words.\n\n"
           "```js\nconst x = 1;\n\nreturn x;\n```\n\n"
           "- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n## A heading\n\n";
}

TEST(TimelineStreaming, AChunkConvertsAboutAsMuchMarkdownLateInTheAnswerAsEarly) {
    std::vector<UiMessage> messages = {text_message("u", "user", "go"),
                                       text_message("a", "assistant", "")};
    messages.back().is_streaming = true;
    TimelineItems items;
    items.update(messages, "claude");
    const std::string unit = answer_unit();
    std::size_t most_early = 0;
    std::size_t most_late = 0;
    std::size_t chunks = 0;
    for (int round = 0; round < 100; ++round) {
        for (std::size_t at = 0; at < unit.size(); at += 4) {
            std::get<TextSegment>(messages.back().segments.back()).text += unit.substr(at, 4);
            messages.back().touch();
            items.update(messages, "claude");
            ++chunks;
            auto& most = round < 5 ? most_early : most_late;
            most = std::max(most, items.converted_last_update());
        }
    }
    const std::string& text = std::get<TextSegment>(messages.back().segments.back()).text;
    ASSERT_GT(text.size(), 10000u);
    // Converted afresh: the last block and the chunk, never the answer before them.
    EXPECT_LE(most_late, unit.size());
    EXPECT_LE(most_late, most_early + 8);
    const auto streamed = items.items().back();  // kept: the update below replaces it
    const auto& item = std::get<AgentTextItem>(*streamed);
    EXPECT_EQ(item.html.joined(), util::md_to_html(text));
    EXPECT_GT(item.html.closed_count, 400u);

    // The turn ends: the blocks stay, and the text is not converted whole again.
    messages.back().is_streaming = false;
    messages.back().touch();
    items.update(messages, "claude");
    EXPECT_LE(items.converted_last_update(), unit.size());
    const auto& done = std::get<AgentTextItem>(*items.items().back());
    EXPECT_EQ(done.html.joined(), util::md_to_html(text));
    EXPECT_EQ(done.html.closed, item.html.closed);
    // Mounted afresh, the finished message gives the page the same blocks.
    TimelineItems fresh;
    fresh.update(messages, "claude");
    const auto& mounted = std::get<AgentTextItem>(*fresh.items().back());
    EXPECT_EQ(mounted.html.closed_blocks().size(), done.html.closed_blocks().size());
    EXPECT_EQ(mounted.html, done.html);
    (void)chunks;
}

// One block streamed in small chunks: part of it waits, shown as it is, while it grows (past the
// converted size, all the text after the cut does). A chunk converts nothing again past that
// size, and when the turn ends, with no text added, the whole text is converted.
TEST(TimelineStreaming, ALongBlockCostsNothingPerChunkPastTheLimitAndIsConvertedWhenDone) {
    struct Case {
        const char* name;
        std::size_t length;
        std::size_t chunk;
    };
    const std::vector<Case> cases = {
        {"a few kilobytes", 8 * 1024, 3},
        {"past the converted size", util::max_markdown_bytes + 48 * 1024, 61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UiMessage> messages = {text_message("u", "user", "go"),
                                           text_message("a", "assistant", "")};
        messages.back().is_streaming = true;
        TimelineItems items;
        items.update(messages, "claude");
        std::string& text = std::get<TextSegment>(messages.back().segments.back()).text;
        std::size_t most_late = 0;
        auto waits = [&] {
            return !std::get<AgentTextItem>(*items.items().back()).html.complete();
        };
        while (text.size() < c.length || !waits()) {
            // Up to the limit in large steps: that part is tested with the converter.
            const bool far = c.length > util::max_markdown_bytes &&
                             text.size() + 8192 < util::max_markdown_bytes;
            const std::size_t step = far ? 4096 : c.chunk;
            for (std::size_t i = 0; i < step; i += 3)
                text += "zq ";
            messages.back().touch();
            items.update(messages, "claude");
            if (text.size() > util::max_markdown_bytes + 16 * 1024)
                most_late = std::max(most_late, items.converted_last_update());
        }
        if (c.length > util::max_markdown_bytes) {
            EXPECT_EQ(most_late, 0u);
        }

        messages.back().is_streaming = false;
        messages.back().touch();
        items.update(messages, "claude");
        const auto& done = std::get<AgentTextItem>(*items.items().back());
        EXPECT_TRUE(done.html.complete());
        EXPECT_EQ(done.html.joined(), util::md_to_html(text));
        // Past the limit the text shown as it is comes in pieces, streamed or mounted afresh.
        TimelineItems fresh;
        fresh.update(messages, "claude");
        const auto& mounted = std::get<AgentTextItem>(*fresh.items().back());
        const bool past = c.length > util::max_markdown_bytes;
        ASSERT_EQ(done.html.rest != nullptr, past);
        ASSERT_EQ(mounted.html.rest != nullptr, past);
        if (past) {
            EXPECT_EQ(*mounted.html.rest, *done.html.rest);
        }
        EXPECT_EQ(mounted.html, done.html);
    }
}

// A chunk appended to a long answer copies the bytes it adds, whatever came before, and renews
// the streamed text's item alone: the cards and texts before it in its message keep their items
// (the list then places and estimates that one item again). The answer is either one block or
// a turn of many tool calls with text after each.
TEST(TimelineStreaming, AChunkCopiesWhatItAddsAndRenewsTheStreamedItemAlone) {
    struct Case {
        const char* name;
        std::size_t tool_calls;
    };
    const std::vector<Case> cases = {{"one block", 0}, {"after 100 tool calls", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> most_copied;
        for (const std::size_t before : {5000u, 300000u}) {
            UiMessage answer = text_message("a", "assistant", "");
            answer.segments.clear();
            for (std::size_t i = 0; i < c.tool_calls; ++i) {
                answer.segments.push_back(TextSegment{"text before call " + std::to_string(i)});
                chat::ToolCallSegment call;
                call.tool_name = "read_file";
                call.input = R"({"path":"/w/f)" + std::to_string(i) + R"(.rs"})";
                call.result = "ok";
                call.status = chat::ToolCallStatus::Done;
                answer.segments.push_back(call);
            }
            std::string block;
            while (block.size() < before)
                block += "word ";
            answer.segments.push_back(TextSegment{block});
            answer.is_streaming = true;
            std::vector<UiMessage> messages = {text_message("u", "user", "go"), answer};
            TimelineItems items;
            items.update(messages, "claude");
            const std::vector<TimelineItems::Item> first(items.items().begin(),
                                                         items.items().end() - 1);
            std::size_t most = 0;
            std::string& text = std::get<TextSegment>(messages.back().segments.back()).text;
            for (int chunk = 0; chunk < 300; ++chunk) {
                text += "ab ";
                messages.back().touch();
                items.update(messages, "claude");
                most = std::max(most, items.copied_last_update());
                ASSERT_EQ(items.first_rebuilt(), items.items().size() - 1);
            }
            most_copied.push_back(most);
            // Every item before the streamed text is the one built first.
            ASSERT_EQ(items.items().size(), first.size() + 1);
            EXPECT_TRUE(std::equal(first.begin(), first.end(), items.items().begin()));
            EXPECT_EQ(std::get<AgentTextItem>(*items.items().back()).text, text);

            // The text changed other than at its end (an edit, not a stream): shown as it is now.
            text[text.size() - 10] = 'X';
            messages.back().touch();
            items.update(messages, "claude");
            EXPECT_EQ(std::get<AgentTextItem>(*items.items().back()).text, text);

            messages.back().is_streaming = false;
            messages.back().touch();
            items.update(messages, "claude");
            const auto whole = build_items(messages, "claude");
            ASSERT_EQ(items.items().size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i)
                ASSERT_EQ(*items.items()[i], whole[i]) << i;
        }
        EXPECT_EQ(most_copied, (std::vector<std::size_t>{3, 3}));
    }
}

// When the store names the messages a write changed or inserted, the update looks at those and
// the few after them only, however long the session; without that (or when the count does not
// add up) it compares every stamp.
TEST(TimelineStreaming, AnUpdateToldWhatChangedLooksOnlyAtThat) {
    for (const std::size_t length : {50u, 20000u}) {
        std::vector<UiMessage> messages;
        for (std::size_t i = 0; i < length; ++i)
            messages.push_back(text_message("m" + std::to_string(i), i % 2 ? "assistant" : "user",
                                            "message " + std::to_string(i)));
        TimelineItems items;
        items.update(messages, "claude");
        std::get<TextSegment>(messages.back().segments.back()).text += " more";
        messages.back().touch();
        chat::MessageChanges changes{{length - 1}, {}};
        items.update(messages, "claude", &changes);
        EXPECT_EQ(items.visited_last_update(), 2u) << length;  // named, then rebuilt
        EXPECT_EQ(items.rebuilt_last_update(), 1u) << length;
        EXPECT_EQ(std::get<AgentTextItem>(*items.items().back()).text,
                  "message " + std::to_string(length - 1) + " more");

        // A message added but not named: the count does not add up, so every stamp is compared.
        messages.push_back(text_message("new", "user", "new"));
        items.update(messages, "claude", &changes);
        EXPECT_EQ(items.visited_last_update(), length + 1) << length;
        EXPECT_EQ(items.items().size(), length + 1);
        // Named but unchanged: nothing is rebuilt.
        items.update(messages, "claude", &changes);
        EXPECT_EQ(items.rebuilt_last_update(), 0u);
    }
}

// A broadcast message lands at the end, or in front of a streaming answer (and the texts
// waiting behind it): named as inserted, it is built alone, the messages after it keep their
// items, and the result is what building the whole list gives.
TEST(TimelineStreaming, AMessageInsertedCostsItselfAndWhatFollowsIt) {
    struct Case {
        const char* name;
        bool streaming;               // the last message is a streaming answer
        std::size_t insert_from_end;  // where the message goes, counted from the end
    };
    const std::vector<Case> cases = {
        {"at the end", false, 0},
        {"in front of the streaming answer", true, 1},
        {"in front of the answer and a waiting text", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> visited;
        for (const std::size_t length : {50u, 20000u}) {
            std::vector<UiMessage> messages;
            for (std::size_t i = 0; i < length; ++i)
                messages.push_back(text_message("m" + std::to_string(i),
                                                i % 2 ? "assistant" : "user",
                                                "message " + std::to_string(i)));
            if (c.streaming) {
                messages[length - c.insert_from_end].is_streaming = true;
                if (c.insert_from_end == 2)
                    messages.back().waiting = true;
            }
            TimelineItems items;
            items.update(messages, "claude");
            const auto answer = items.items()[length - std::max<std::size_t>(c.insert_from_end, 1)];
            for (int round = 0; round < 3; ++round) {
                const std::size_t at = messages.size() - c.insert_from_end;
                messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(at),
                                text_message("b" + std::to_string(round), "assistant",
                                             "broadcast " + std::to_string(round)));
                chat::MessageChanges changes{{}, {at}};
                items.update(messages, "claude", &changes);
                visited.push_back(items.visited_last_update());
                EXPECT_EQ(items.rebuilt_last_update(), 1u);
            }
            if (c.insert_from_end > 0) {
                // The streaming answer's item is the one it had: not built again.
                EXPECT_EQ(items.items()[messages.size() - c.insert_from_end], answer);
            }
            const auto whole = build_items(messages, "claude");
            ASSERT_EQ(items.items().size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i)
                ASSERT_EQ(*items.items()[i], whole[i]) << i;
            EXPECT_EQ(items.keys().back().message_id, messages.back().id);
        }
        // The same few messages looked at in a session of 50 and of 20,000.
        EXPECT_EQ(visited.front(), c.insert_from_end + 1);
        EXPECT_TRUE(std::all_of(visited.begin(), visited.end(),
                                [&](std::size_t v) { return v == visited.front(); }));
    }
}

TEST(MessageEditsJournal, AnswersOnlyWhenEveryWriteInBetweenWasRecorded) {
    chat::MessageEdits edits;
    edits.record(3, 7);
    edits.record(4, chat::MessageEdits::kNoMessage);
    edits.record(5, 9);
    struct Case {
        const char* name;
        std::uint64_t seen, now;
        std::optional<chat::MessageChanges> expected;
    };
    const std::vector<Case> cases = {
        {"no write since", 5, 5, chat::MessageChanges{}},
        {"the last write", 4, 5, chat::MessageChanges{{9}, {}}},
        {"three writes, one of no message", 2, 5, chat::MessageChanges{{9, 7}, {}}},
        {"a write before the first recorded", 1, 5, std::nullopt},
        {"a write after the last recorded", 4, 6, std::nullopt},
        {"a count that went back", 6, 5, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edits.since(c.seen, c.now), c.expected) << c.name;

    // A gap: write 6 was not recorded (an edit of another kind).
    edits.record(7, 1);
    EXPECT_EQ(edits.since(6, 7), (chat::MessageChanges{{1}, {}}));
    EXPECT_EQ(edits.since(5, 7), std::nullopt);
    // Insertions are told apart from changes in place.
    edits.record_inserted(8, 4);
    edits.record(9, 4);
    EXPECT_EQ(edits.since(6, 9), (chat::MessageChanges{{4, 1}, {4}}));
    // Only the last writes are kept.
    for (std::uint64_t w = 10; w < 200; ++w)
        edits.record(w, 0);
    EXPECT_EQ(edits.since(7, 199), std::nullopt);
    EXPECT_EQ(edits.since(190, 199)->changed.size(), 9u);
}

}  // namespace
}  // namespace telmor::pages
