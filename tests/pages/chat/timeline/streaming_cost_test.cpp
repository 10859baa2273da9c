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
    }
}

// When the store names the messages a write changed, the update looks at those only, however
// long the session; without that (or when messages came or went) it compares every stamp.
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
        const std::vector<std::size_t> changed = {length - 1};
        items.update(messages, "claude", &changed);
        EXPECT_EQ(items.visited_last_update(), 2u) << length;  // named, then rebuilt
        EXPECT_EQ(items.rebuilt_last_update(), 1u) << length;
        EXPECT_EQ(std::get<AgentTextItem>(*items.items().back()).text,
                  "message " + std::to_string(length - 1) + " more");

        // A message added: the list's length changed, so every stamp is compared.
        messages.push_back(text_message("new", "user", "new"));
        items.update(messages, "claude", &changed);
        EXPECT_EQ(items.visited_last_update(), length + 1) << length;
        EXPECT_EQ(items.items().size(), length + 1);
        // Named but unchanged: nothing is rebuilt.
        items.update(messages, "claude", &changed);
        EXPECT_EQ(items.rebuilt_last_update(), 0u);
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
        std::optional<std::vector<std::size_t>> expected;
    };
    const std::vector<Case> cases = {
        {"no write since", 5, 5, std::vector<std::size_t>{}},
        {"the last write", 4, 5, std::vector<std::size_t>{9}},
        {"three writes, one of no message", 2, 5, std::vector<std::size_t>{9, 7}},
        {"a write before the first recorded", 1, 5, std::nullopt},
        {"a write after the last recorded", 4, 6, std::nullopt},
        {"a count that went back", 6, 5, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edits.since(c.seen, c.now), c.expected) << c.name;

    // A gap: write 6 was not recorded (an edit of another kind).
    edits.record(7, 1);
    EXPECT_EQ(edits.since(6, 7), std::vector<std::size_t>{1});
    EXPECT_EQ(edits.since(5, 7), std::nullopt);
    // Only the last writes are kept.
    for (std::uint64_t w = 8; w < 200; ++w)
        edits.record(w, 0);
    EXPECT_EQ(edits.since(7, 199), std::nullopt);
    EXPECT_EQ(edits.since(190, 199)->size(), 9u);
}

}  // namespace
}  // namespace telmor::pages
