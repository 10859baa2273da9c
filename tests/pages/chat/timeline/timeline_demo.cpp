/*
 * Builds a standalone timeline page over the chat engine. generated_session produces alternating
 * user and assistant messages. TimelineDemo wires up a text line for sending a turn, a count field
 * with a Fill button that replaces the demo session's messages, a state div, and MessageList over
 * kDemoSession. The state div exposes the engine connection and the scroll controller's flags as
 * data attributes for tests to read. A jump-to-bottom button appears while new content sits below.
 */
#include "pages/chat/timeline/timeline_demo.hpp"

#include <string>

#include "chat/engine/provider.hpp"
#include "chat/send/send_message.hpp"
#include "chat/state/contexts.hpp"
#include "pages/chat/timeline/message_list.hpp"
#include "ui/ui.hpp"

namespace telmor::demo {

std::vector<chat::UiMessage> generated_session(std::size_t count) {
    std::vector<chat::UiMessage> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        chat::UiMessage m;
        m.id = "gen-" + std::to_string(i);
        const std::string n = std::to_string(i);
        // Even indices become user questions and odd ones assistant answers with a Markdown code
        // block, so message 0 is a question and message 1 its answer.
        if (i % 2 == 0) {
            m.role = "user";
            m.segments.push_back(chat::TextSegment{"Question " + n + ": what does `step_" + n +
                                                   "` do, and can it be made faster?"});
        } else {
            m.role = "assistant";
            m.segments.push_back(chat::TextSegment{
                "Answer " + n + ". It walks the **list** once:\n\n```cpp\nint step_" + n +
                "(const std::vector<int>& v) {\n  int sum = 0;\n  for (int x : v) sum += x;\n  "
                "return sum;\n}\n```\n\n"});
            // Tool calls go on every fourth message from 1 (1, 5, 9, …). Of those, i % 8 == 1 (1,
            // 9, 17) reads a file and the rest (5, 13) run a shell command.
            if (i % 4 == 1) {
                chat::ToolCallSegment call;
                call.tool_name = i % 8 == 1 ? "read_file" : "shell";
                call.input = i % 8 == 1 ? R"({"path":"src/step_)" + n + R"(.cpp"})"
                                        : R"({"command":"git log -1 --oneline"})";
                call.result = "line one of " + n + "\nline two\nline three";
                call.status = chat::ToolCallStatus::Done;
                // Keeps the duration between 20 and 3019 ms, so it varies from message to message.
                call.duration_ms = 20 + i % 3000;
                m.segments.push_back(call);
                m.segments.push_back(chat::TextSegment{"That is all for message " + n + "."});
            }
        }
        out.push_back(std::move(m));
    }
    return out;
}

ui::Element TimelineDemo() {
    chat::provide_chat();
    auto app = ui::use_context<chat::AppContext>();
    auto store = ui::use_context<chat::ChatStore>();
    auto scroll = pages::ScrollController::use();
    auto draft = ui::use_signal(std::string());
    auto count = ui::use_signal(std::string("5000"));
    pages::MessageListProps list{kDemoSession,
                                 scroll,
                                 ui::use_signal(0.0),
                                 ui::use_signal(0.0),
                                 ui::use_signal(std::string()),
                                 ui::use_signal(false)};

    auto bar =
        ui::div()
            .attr("id", "demo-bar")
            .style("display", "flex")
            .style("gap", "8px")
            .style("padding", "8px")
            .child(ui::input()
                       .attr("id", "demo-input")
                       .style("flex", "1")
                       .value(draft.read())
                       .on("input", [draft](ui::Event& e) { draft.set(e.value()); })
                       .on("keydown",
                           [store, app, draft](ui::Event& e) {
                               // Enter on an empty draft does nothing, and any other key is left
                               // to the input.
                               if (e.key() != "Enter" || draft.peek().empty())
                                   return;
                               e.prevent_default();
                               chat::send_message(store, app, kDemoSession, draft.peek(), {},
                                                  store.sessions);
                               // The draft is cleared only after send_message has been given its
                               // text.
                               draft.set("");
                           }))
            .child(ui::input()
                       .attr("id", "demo-count")
                       .style("width", "80px")
                       .value(count.read())
                       .on("input", [count](ui::Event& e) { count.set(e.value()); }))
            .child(ui::button().attr("id", "demo-fill").text("Fill").on("click", [store, count] {
                // Only leading decimal digits among the first six characters count, so "12a" gives
                // 12, "x" or an empty field gives 0, and n stays below a million.
                std::size_t n = 0;
                for (char c : count.peek().substr(0, 6)) {
                    if (c < '0' || c > '9')
                        break;
                    n = n * 10 + static_cast<std::size_t>(c - '0');
                }
                // Creates the demo session if it is missing and replaces all of its messages in
                // one edit.
                store.access().edit_or_create_session(kDemoSession, [n](chat::SessionState& s) {
                    s.messages = generated_session(n);
                });
            }));
    // What the tests wait for and read: the engine is connected, and the controller's flags.
    auto flags = ui::div()
                     .attr("id", "demo-state")
                     .attr("data-connected", store.ws_connected.read() ? "true" : "false")
                     .attr("data-at-bottom", scroll.at_bottom.read() ? "true" : "false")
                     .attr("data-new-below", scroll.new_content_below.read() ? "true" : "false");
    // The button exists only while the controller reports content below the view; clicking it
    // calls scroll_to_bottom.
    if (scroll.new_content_below.read()) {
        flags.child(ui::button().text("↓ New messages below").on("click", [scroll] {
            pages::scroll_to_bottom(scroll);
        }));
    }
    // Stylesheets come first, then a full-height view holding the bar, the state flags and the
    // list, in that order.
    return ui::fragment({})
        .child(ui::stylesheet("main.css"))
        .child(ui::stylesheet("chat.css"))
        .child(ui::div()
                   .attr("id", "timeline-demo")
                   .cls("chat-view")
                   .style("height", "100vh")
                   .child(std::move(bar))
                   .child(std::move(flags))
                   .child(ui::component(pages::MessageList, std::move(list))));
}

}  // namespace telmor::demo
