/*
 * Builds the chat composer around three local signals: the field's text, the session it was loaded
 * for, and the stored draft it last agreed with. Each render reloads the field from the store's
 * draft when either tracker is out of date, while typing updates the field, known_draft and the
 * store together. Enter and the send button share one submit closure, which asks decide_submit
 * what to do and, on a send, clears the pane's attachments and the field before calling
 * send_message. The attach dialog and the chips' remove buttons both edit the pane's attachments
 * signal.
 */
#include "pages/chat/composer/input_area.hpp"

#include "chat/agents.hpp"
#include "chat/send/send_message.hpp"
#include "chat/state/contexts.hpp"
#include "chat/state/session_view.hpp"
#include "pages/chat/composer/submit.hpp"
#include "pages/chat/widgets/attachments.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

constexpr const char* paper_clip_path =
    "M21.44 11.05l-9.19 9.19a6 6 0 01-8.49-8.49l9.19-9.19a4 4 0 015.66 5.66l-9.2 9.19a2 2 0 "
    "01-2.83-2.83l8.49-8.48";

// SVG as markup: elements the tree creates are HTML elements, which an SVG drawing cannot be.
ui::Element paper_clip_icon() {
    return ui::span()
        .cls("chat-action-icon")
        .own_html(std::string("<svg width=\"16\" height=\"16\" viewBox=\"0 0 24 24\" fill=\"none\" "
                              "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" "
                              "stroke-linejoin=\"round\"><path d=\"") +
                  paper_clip_path + "\"/></svg>");
}

// Builds one chip per attached file, with its name as the text and its full path as the tooltip;
// each remove button captures its chip's index from this render.
ui::Element attachment_bar(const std::vector<chat::AttachedFile>& files,
                           ui::Signal<std::vector<chat::AttachedFile>> attachments) {
    auto bar = ui::div().cls("attachment-bar");
    for (std::size_t i = 0; i < files.size(); ++i) {
        bar.child(ui::div()
                      .cls("attachment-chip")
                      .child(ui::span().cls("attachment-chip-icon").text("\U0001F4C4"))
                      .child(ui::span()
                                 .cls("attachment-chip-name")
                                 .attr("title", files[i].path)
                                 .text(files[i].name))
                      .child(ui::button()
                                 .cls("attachment-chip-remove")
                                 .text("\u2715")
                                 .on("click", [attachments, i] {
                                     // The captured index may be stale by the time of the click,
                                     // so it is checked against the current list. With two chips,
                                     // removing the first and then clicking the old second chip (i
                                     // = 1) on a list of one does nothing.
                                     attachments.update([&](auto& list) {
                                         if (i < list.size())
                                             list.erase(list.begin() + static_cast<long>(i));
                                     });
                                 })));
    }
    return bar;
}

}  // namespace

ui::Element InputArea(const InputAreaProps& p) {
    const auto app = ui::use_context<chat::AppContext>();
    const auto store = ui::use_context<chat::ChatStore>();
    const auto input_text = ui::use_signal(std::string());
    const auto draft_session = ui::use_signal(std::string());
    // The stored draft the field last agreed with.
    const auto known_draft = ui::use_signal(std::string());

    const std::string model = chat::session_model(store.sessions.read(), p.session_id);
    // Not the session's state itself: a streamed chunk writes that, and must not reach here.
    const bool streaming = chat::use_session_streaming(store, p.session_id);
    const std::string stored_draft = store.read_draft(p.session_id);
    // A pane that switched sessions shows the draft of the session it shows now; a draft
    // changed elsewhere (queued texts handed back after a disconnect) shows too, so that
    // nothing typed is lost from sight.
    if (draft_session.peek() != p.session_id || known_draft.peek() != stored_draft) {
        // Example: the pane moves from session A to B, whose draft is "hi". draft_session differs,
        // so the field shows "hi" and both trackers now match, which leaves later renders alone.
        input_text.set(stored_draft);
        known_draft.set(stored_draft);
        draft_session.set(p.session_id);
    }
    const auto& files = p.attachments.read();
    const auto& text = input_text.read();

    const std::string session_id = p.session_id;
    const auto attachments = p.attachments;
    const auto scroll = p.scroll;
    // Everything is captured by value and peeked at only when called, so Enter and the button both
    // act on the content at that moment, not on the content at render time.
    auto submit = [=] {
        // Copies are taken before the clears below, so emptying the field and the attachments
        // cannot empty what is sent; auto drops the reference, so chosen is a vector of its own.
        const std::string whole = input_text.peek();
        const auto chosen = attachments.peek();
        switch (decide_submit(whole, chosen, store.ws_connected.peek())) {
            case SubmitDecision::Nothing:
                return;
            case SubmitDecision::KeepOffline:
                // The text stays in the field and in the session's draft; the banner says why.
                show_offline_banners(store, app);
                return;
            case SubmitDecision::Send:
                break;
        }
        attachments.set({});
        input_text.set(std::string());
        chat::send_message(store, app, session_id, whole, chosen, store.sessions);
        scroll_to_bottom(scroll);
    };

    auto field = ui::textarea()
                     .cls("chat-input-field")
                     .attr("rows", "1")
                     .attr("spellcheck", "false")
                     .attr("autocomplete", "off")
                     .attr("placeholder",
                           "Message " + std::string(chat::agent_name_for_model(model)) + "...")
                     .value(text)
                     .on("input",
                         [=](ui::Event& e) {
                             // Keeping known_draft equal to the stored draft on every keystroke is
                             // what stops the render check from reloading the field over what was
                             // just typed.
                             std::string value = e.value();
                             input_text.set(value);
                             known_draft.set(value);
                             store.access().set_draft(session_id, value);
                         })
                     .on("keydown", [=](ui::Event& e) {
                         // Enter that confirms an input method's composition picks the
                         // composed text; it is not a send.
                         if (e.key() != "Enter" || e.shift() || e.is_composing())
                             return;
                         // Stops the textarea from inserting a newline for the Enter that sends;
                         // Shift+Enter already returned above and keeps its newline.
                         e.prevent_default();
                         submit();
                     });

    auto send = ui::button()
                    .cls(streaming ? "chat-send-btn streaming" : "chat-send-btn")
                    .text(streaming ? "\u25A0" : "\u2191")
                    .on("click", [=] {
                        // streaming is this render's value, captured by the lambda, so a click
                        // stops or sends according to what the button showed.
                        if (streaming)
                            chat::cancel_stream(store, session_id);
                        else
                            submit();
                    });

    auto attach = ui::button()
                      .cls("chat-action-btn")
                      .attr("title", "Attach files")
                      .child(paper_clip_icon())
                      .on("click", [attachments] {
                          // The dialog is awaited in a spawned task so that the click handler
                          // returns at once.
                          ui::spawn([page = ui::use_page(), attachments]() -> rt::Task<void> {
                              std::string title = "Attach files";
                              auto chosen = co_await page.choose_files(std::move(title), true);
                              // A cancelled dialog gives an empty optional and leaves the
                              // attachments untouched.
                              if (!chosen)
                                  co_return;
                              // The attachments are peeked only after the dialog closes, so chips
                              // removed while it was open stay removed; with_files_added combines
                              // that list with the chosen files.
                              attachments.set(with_files_added(attachments.peek(), *chosen));
                          });
                      });

    auto area = ui::div().cls("chat-input-area");
    area.child(files.empty() ? ui::nothing() : attachment_bar(files, attachments));
    area.child(ui::div()
                   .cls(has_content(text, files) ? "chat-input-container has-text"
                                                 : "chat-input-container")
                   .child(std::move(attach))
                   .child(std::move(field))
                   .child(std::move(send)));
    return area;
}

}  // namespace telmor::pages
