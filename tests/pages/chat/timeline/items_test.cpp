// The timeline's items, built from messages as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>

#include "pages/chat/timeline/items.hpp"
#include "pages/chat/timeline/tool_card.hpp"
#include "util/markdown_budget.hpp"

namespace telmor::pages {
namespace {

using chat::MessageSegment;
using chat::TextSegment;
using chat::ToolCallSegment;
using chat::ToolCallStatus;
using chat::UiMessage;

// Builds a one-message fixture; the id defaults to "m1", which is the id each task card in
// MarkersByRole is expected to carry.
UiMessage msg(std::string role, std::vector<MessageSegment> segments, std::string id = "m1") {
    UiMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.segments = std::move(segments);
    return m;
}
MessageSegment txt(std::string t) {
    return TextSegment{std::move(t)};
}
// A tool call segment that, unless told otherwise, has finished (Done) and has no result, so a
// card built from it shows no running state.
MessageSegment tool(std::string name, std::optional<std::string> input,
                    std::optional<std::string> result = std::nullopt,
                    ToolCallStatus status = ToolCallStatus::Done) {
    ToolCallSegment s;
    s.tool_name = std::move(name);
    s.input = std::move(input);
    s.result = std::move(result);
    s.status = status;
    return s;
}

TEST(TimelineTaskCards, MarkersByRole) {
    struct Case {
        std::string role, text;
        std::optional<std::string> status;  // none: not a task card
        std::string description;
    };
    // From the expected values: "started" and "failed" are read from system and assistant
    // messages, "completed" only from assistant ones, never from user ones. Repeated markers are
    // all stripped, and a marker with nothing after it, or with no space before the text ("[Task
    // started]x"), keeps the whole text as description.
    const Case cases[] = {
        {"system", "[Task started] [Task started] Fix the build", "running", "Fix the build"},
        {"assistant", "[Task started] Fix", "running", "Fix"},
        {"system", "[Task failed] Tests broke", "failed", "Tests broke"},
        {"system", "[Task failed]", "failed", "[Task failed]"},
        {"system", "[Task started]x", "running", "[Task started]x"},
        {"assistant", "[Task completed] Shipped", "completed", "Shipped"},
        {"system", "[Task completed] Shipped", std::nullopt, ""},
        {"user", "[Task started] [Task started] Fix the build", std::nullopt, ""},
        {"assistant", "[Task] nothing", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role + ": " + c.text);
        // Each message gets a second segment, " more"; no expected description contains it, so a
        // card takes its description without that segment.
        auto items = build_items({msg(c.role, {txt(c.text), txt(" more")})}, "claude");
        ASSERT_EQ(items.size(), 1u);
        const auto* card = std::get_if<TaskCardItem>(&items[0]);
        // The card must exist exactly when a status is expected; cases with no status stop here,
        // so only real cards reach the field checks.
        ASSERT_EQ(card != nullptr, c.status.has_value());
        if (!card)
            continue;
        EXPECT_EQ(card->status, *c.status);
        EXPECT_EQ(card->description, c.description);
        EXPECT_EQ(card->id, "m1");
    }
}

TEST(TimelineUserMessages, Attachments) {
    struct Case {
        std::string text;
        std::vector<std::string> attachments;
        std::string body;
        bool has_html;
    };
    // The "[Attached: ...]" prefix splits on commas and keeps an empty name in place; without a
    // closing bracket nothing is parsed and the text stays whole. Text after a parsed prefix is
    // trimmed, a message without the prefix is not ("  plain text  " stays), and an empty body
    // yields no HTML.
    const Case cases[] = {
        {"[Attached: a.rs, b.md] please review", {"a.rs", "b.md"}, "please review", true},
        {"[Attached: a.rs]   \n ", {"a.rs"}, "", false},
        {"[Attached: a.rs, , b] x", {"a.rs", "", "b"}, "x", true},
        {"[Attached: a.rs no bracket", {}, "[Attached: a.rs no bracket", true},
        {"  plain text  ", {}, "  plain text  ", true},
        // Unicode white space is trimmed like ASCII; a zero-width space is text.
        {"[Attached: a.rs]\u00A0\u3000body\u2003\n", {"a.rs"}, "body", true},
        {"[Attached: a.rs]\u2028\u00A0", {"a.rs"}, "", false},
        {"[Attached: a.rs]\u200B", {"a.rs"}, "\u200B", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto items = build_items({msg("user", {txt(c.text)})}, "");
        ASSERT_EQ(items.size(), 1u);
        const auto& user = std::get<UserMessageItem>(items[0]);
        EXPECT_EQ(user.attachments, c.attachments);
        EXPECT_EQ(user.text, c.body);
        EXPECT_EQ(!user.html.empty(), c.has_html);
    }
    // Only whitespace, and tool segments only: nothing.
    EXPECT_TRUE(build_items({msg("user", {txt(" \n"), tool("shell", "{}")})}, "").empty());
    EXPECT_TRUE(build_items({msg("user", {txt("\u00A0\u3000\u2029")})}, "").empty());
    EXPECT_EQ(build_items({msg("user", {txt("\u200B")})}, "").size(), 1u);
}

TEST(TimelineAgentPath, HiddenCallsJoinTextAndShownCallsSplitIt) {
    auto hidden = build_items(
        {msg("assistant", {txt("first "), tool("TodoWrite", "{}"), txt("second")})}, "claude");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(std::get<AgentTextItem>(hidden[0]).text, "first second");
    EXPECT_EQ(std::get<AgentTextItem>(hidden[0]).model, "claude");

    // "first" and "  " join before the shell card; the blank " \n" between the two cards is
    // carried over to the buffer after the second card, giving 4 items: text, card, card, "
    // \nsecond".
    auto shown = build_items(
        {msg("assistant", {txt("first"), txt("  "), tool("shell", R"({"command":"ls"})"),
                           txt(" \n"), tool("read_file", R"({"path":"a"})"), txt("second")})},
        "claude");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(std::get<AgentTextItem>(shown[0]).text, "first  ");
    EXPECT_TRUE(std::holds_alternative<ToolCardItem>(shown[1]));
    // A blank buffer is neither pushed nor emptied: it joins the text after the next card.
    EXPECT_TRUE(std::holds_alternative<ToolCardItem>(shown[2]));
    EXPECT_EQ(std::get<AgentTextItem>(shown[3]).text, " \nsecond");

    // Unicode white space between cards is blank as well.
    auto wide = build_items({msg("assistant", {txt("\u00A0\u3000"), tool("shell", "{}")})}, "c");
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ToolCardItem>(wide[0]));
}

TEST(TimelineAgentPath, SkipsEmptyMessagesAndKeepsTheStreamingFlag) {
    // An assistant message with no segments that is still streaming builds no item but sets
    // last_streaming, which the list can use to show that the agent is thinking.
    UiMessage placeholder = msg("assistant", {}, "p");
    placeholder.is_streaming = true;
    TimelineItems items;
    items.update({placeholder}, "");
    EXPECT_TRUE(items.items().empty());
    EXPECT_TRUE(items.last_streaming());
    // A finished empty message after it is skipped and does not clear the flag.
    items.update({placeholder, msg("assistant", {}, "q")}, "");
    EXPECT_TRUE(items.last_streaming());
    // A model of its own wins over the session's; the label and thread travel along.
    UiMessage own = msg("assistant", {txt("hi")});
    own.agent_model = "gpt-5";
    own.agent_label = "Reviewer";
    own.thread_id = "t1";
    auto built = build_items({own}, "claude");
    const auto& agent = std::get<AgentTextItem>(built[0]);
    EXPECT_EQ(agent.model, "gpt-5");
    EXPECT_EQ(agent.label, "Reviewer");
    EXPECT_EQ(agent.thread_id, "t1");
}

TEST(TimelineAgentPath, MarkdownGoesThroughTheBoundedConverter) {
    // A table wider than the converter's bound stays text instead of costing seconds; raw HTML
    // passes as the agent wrote it (the page's policy stops scripts).
    std::string header, delimiter;
    // The loop runs max_table_line_pipes + 1 times and each row gets a closing "|", so every row
    // has max_table_line_pipes + 2 pipes, two over the bound.
    for (std::size_t i = 0; i <= util::max_table_line_pipes; ++i) {
        header += "|a";
        delimiter += "|-";
    }
    const std::string text = header + "|\n" + delimiter + "|\n" + header + "|\n\n<b>bold</b>\n";
    auto items = build_items({msg("assistant", {txt(text)})}, "");
    const std::string html = std::get<AgentTextItem>(items[0]).html.joined();
    EXPECT_EQ(html.find("<table"), std::string::npos);
    EXPECT_NE(html.find("<b>bold</b>"), std::string::npos);
    // A table with three pipes a row, well inside the bound, still becomes an HTML table.
    auto small = build_items({msg("assistant", {txt("|a|b|\n|-|-|\n|1|2|\n")})}, "");
    EXPECT_NE(std::get<AgentTextItem>(small[0]).html.joined().find("<table"), std::string::npos);
}

TEST(TimelineToolCards, Descriptions) {
    struct Case {
        std::string tool_name;
        std::optional<std::string> input;
        std::string description;
        std::string intent_icon;
    };
    // A read with a path gives "Read <path>"; an intent note replaces the verb as "<note> —
    // <path>", and the "investigate" intent adds the ◎ icon. A "shell:" prefix in the name, with
    // or without a space, becomes "Shell <command>" whatever the input holds; an unknown tool with
    // input that is not JSON falls back to its name.
    const Case cases[] = {
        {"read_file", R"({"path":"src/main.rs"})", "Read src/main.rs", ""},
        {"read_file", R"({"path":"a.rs","intent":"investigate","intent_note":"Checking"})",
         "Checking — a.rs", "◎"},
        {"read_file", R"({"intent_note":"Only the note"})", "Only the note", ""},
        {"shell: cargo test", R"({"other":1})", "Shell cargo test", ""},
        {"shell:make", std::nullopt, "Shell make", ""},
        {"mystery", "not json", "mystery", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool_name);
        auto items = build_items({msg("assistant", {tool(c.tool_name, c.input)})}, "");
        ASSERT_EQ(items.size(), 1u);
        const auto& card = std::get<ToolCardItem>(items[0]);
        EXPECT_EQ(card.description, c.description);
        EXPECT_EQ(card.intent_icon, c.intent_icon);
    }
}

TEST(TimelineToolCards, Durations) {
    // Under 1000 ms the whole milliseconds show; from 1000 on, seconds with one decimal, rounded
    // half up (1250 → 1.3s, 9999 → 10.0s), and there is no minute unit (61500 → 61.5s).
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0ms"},     {999, "999ms"},  {1000, "1.0s"},   {1234, "1.2s"},
        {1250, "1.3s"}, {9999, "10.0s"}, {61500, "61.5s"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(duration_text(ms), text) << ms;
}

TEST(TimelineToolCards, StatusInputAndOpenState) {
    // Builds one shell card with the given status and duration and returns it, so the three states
    // below differ only in those two inputs.
    auto with_status = [](ToolCallStatus status, std::optional<std::uint64_t> ms) {
        auto segment = tool("shell", R"({"command":"ls","b":[1,2]})", "out", status);
        std::get<ToolCallSegment>(segment).duration_ms = ms;
        return std::get<ToolCardItem>(build_items({msg("assistant", {segment})}, "")[0]);
    };
    auto running = with_status(ToolCallStatus::Running, std::nullopt);
    EXPECT_EQ(running.status_class, "tool-call running");
    EXPECT_EQ(running.status_icon, "");
    EXPECT_EQ(running.duration, "");
    auto done = with_status(ToolCallStatus::Done, 1234);
    EXPECT_EQ(done.status_class, "tool-call success");
    EXPECT_EQ(done.status_icon, "✓");
    EXPECT_EQ(done.duration, "1.2s");
    // The input is pretty-printed with two-space indents and its keys in sorted order: "b" comes
    // before "command" although the raw JSON lists them the other way round.
    EXPECT_EQ(done.input, "{\n  \"b\": [\n    1,\n    2\n  ],\n  \"command\": \"ls\"\n}");
    EXPECT_EQ(done.result, "out");
    auto failed = with_status(ToolCallStatus::Failed, 5);
    EXPECT_EQ(failed.status_class, "tool-call failed");
    EXPECT_EQ(failed.status_icon, "✗");

    // Input that does not parse as JSON is returned unchanged rather than dropped.
    EXPECT_EQ(indented_input("{not json"), "{not json");

    // A read with a rich body starts open; the same body on a shell call does not.
    auto read = std::get<ToolCardItem>(build_items(
        {msg("assistant", {tool("read_file", R"({"path":"a.rs"})", "fn main() {}")})}, "")[0]);
    ASSERT_FALSE(read.rich_html.empty());
    EXPECT_TRUE(read.open_by_default);
    EXPECT_FALSE(done.open_by_default);

    // No input and no result: no rich body, nothing shown.
    auto bare = std::get<ToolCardItem>(
        build_items({msg("assistant", {tool("shell", std::nullopt)})}, "")[0]);
    EXPECT_EQ(bare.input, "");
    EXPECT_EQ(bare.rich_html, "");
    EXPECT_FALSE(bare.show_input || bare.show_result || bare.open_by_default);
}

TEST(TimelineItemsCache, AStreamedChunkRebuildsOnlyTheLastMessage) {
    std::vector<UiMessage> messages;
    for (int i = 0; i < 50; ++i)
        messages.push_back(msg(i % 2 ? "assistant" : "user", {txt("message " + std::to_string(i))},
                               "m" + std::to_string(i)));
    TimelineItems items;
    items.update(messages, "claude");
    // The first update has no cached items, so each of the 50 messages is built.
    EXPECT_EQ(items.rebuilt_last_update(), 50u);
    // Kept to check below that an untouched message keeps the very same shared item.
    const auto first = items.items().front();

    // The text grows in place and touch() marks the message as changed; only message 49 is rebuilt
    // (first_rebuilt is 49).
    std::get<TextSegment>(messages.back().segments.back()).text += " and more";
    messages.back().touch();
    items.update(messages, "claude");
    EXPECT_EQ(items.rebuilt_last_update(), 1u);
    EXPECT_EQ(items.first_rebuilt(), 49u);
    EXPECT_EQ(items.items().front(), first);  // the same item, not a copy
    EXPECT_EQ(std::get<AgentTextItem>(*items.items().back()).text, "message 49 and more");

    // A tool ending in an earlier message, and a new session model, are seen too; the
    // messages after an edited one keep their items.
    messages[11].segments.push_back(
        tool("shell", R"({"command":"ls"})", std::nullopt, ToolCallStatus::Running));
    messages[11].touch();
    items.update(messages, "claude");
    EXPECT_EQ(items.first_rebuilt(), 11u);
    EXPECT_EQ(items.rebuilt_last_update(), 1u);
    std::get<ToolCallSegment>(messages[11].segments.back()).status = ToolCallStatus::Done;
    messages[11].touch();
    items.update(messages, "claude");
    EXPECT_EQ(items.rebuilt_last_update(), 1u);
    EXPECT_EQ(std::get<AgentTextItem>(*items.items().back()).text, "message 49 and more");
    EXPECT_EQ(std::get<ToolCardItem>(*items.items()[12]).status_class, "tool-call success");
    // With only the session model changed, the item of message 1, an assistant message with no
    // model of its own, shows the new model.
    items.update(messages, "gpt-5");
    EXPECT_EQ(std::get<AgentTextItem>(*items.items()[1]).model, "gpt-5");

    // An edit of the same length in the middle of an older message shows, and so does a
    // message replaced by another with the same id and the same length (a history reload).
    messages[4] = msg("user", {txt("a longer message, to be edited in the middle")}, "m4");
    items.update(messages, "gpt-5");
    // Same-length edit in the middle, followed by touch(); exactly one message is rebuilt and the
    // new text shows.
    std::get<TextSegment>(messages[4].segments[0]).text[20] = 'X';
    messages[4].touch();
    items.update(messages, "gpt-5");
    EXPECT_EQ(items.rebuilt_last_update(), 1u);
    EXPECT_EQ(std::get<UserMessageItem>(*items.items()[4]).text,
              "a longer message, toXbe edited in the middle");
    auto& call = std::get<ToolCallSegment>(messages[11].segments.back());
    // The two results have the same length and differ in one character; each is still seen once
    // the message is touched.
    for (const char* result :
         {"the first line\nthe second line", "the first line\nthe_second line"}) {
        call.result = result;
        messages[11].touch();
        items.update(messages, "gpt-5");
        EXPECT_EQ(std::get<ToolCardItem>(*items.items()[12]).result, result);
    }
    // No touch() here: message 6 is replaced by a new message with the same id and the same text
    // length, first once and then with one character changed, and both the text and the HTML
    // follow.
    messages[6] = msg("user", {txt("message 6 was replaced by another text")}, "m6");
    items.update(messages, "gpt-5");
    messages[6] = msg("user", {txt("message 6 was replaced by anXther text")}, "m6");
    items.update(messages, "gpt-5");
    EXPECT_EQ(std::get<UserMessageItem>(*items.items()[6]).text,
              "message 6 was replaced by anXther text");
    EXPECT_NE(std::get<UserMessageItem>(*items.items()[6]).html.find("anXther"), std::string::npos);

    // Fewer messages (a history reload) drop the items of the rest.
    messages.resize(3);
    items.update(messages, "gpt-5");
    EXPECT_EQ(items.items().size(), 3u);
    // The cached items after shrinking match a fresh build in count, so no stale items outlive the
    // dropped messages.
    EXPECT_EQ(build_items(messages, "gpt-5").size(), 3u);
}

// An item's key names its message and its place in it, so it survives messages coming and
// going before it; messages sharing an id (a faulty history) still get distinct keys.
TEST(TimelineItemKeys, FollowTheMessageNotThePosition) {
    std::vector<UiMessage> messages = {
        msg("user", {txt("hello")}, "u1"),
        msg("assistant", {txt("looking"), tool("shell", R"({"command":"ls"})", "a b"), txt("done")},
            "a1"),
        msg("user", {txt("again")}, "u1"),
    };
    TimelineItems items;
    items.update(messages, "gpt-5");
    // A key is (message id, how many earlier messages share that id, item index within the
    // message): the second "u1" gets 1, and the three items of "a1" get 0, 1 and 2.
    const std::vector<ItemKey> expected = {
        {"u1", 0, 0}, {"a1", 0, 0}, {"a1", 0, 1}, {"a1", 0, 2}, {"u1", 1, 0}};
    EXPECT_EQ(items.keys(), expected);

    // A message inserted in front gets its own key and leaves every existing key unchanged, so the
    // items behind it keep theirs.
    messages.insert(messages.begin(), msg("user", {txt("before all")}, "b0"));
    items.update(messages, "gpt-5");
    ASSERT_EQ(items.keys().size(), 6u);
    EXPECT_EQ(items.keys()[0], (ItemKey{"b0", 0, 0}));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), items.keys().begin() + 1));

    // Dropping the first of two messages with one id leaves the other the only one.
    messages.erase(messages.begin(), messages.begin() + 2);
    items.update(messages, "gpt-5");
    EXPECT_EQ(items.keys().front(), (ItemKey{"a1", 0, 0}));
    EXPECT_EQ(items.keys().back(), (ItemKey{"u1", 0, 0}));
}

}  // namespace
}  // namespace telmor::pages
