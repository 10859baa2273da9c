/*
 * Renders the landing view's composer: an error line, a toolbar with the agent pill and its menu,
 * and a field with a send button. All state lives in the LandingState signals. The pill toggles
 * agent_menu_open, a menu option sets agent_index and closes the menu, and typing writes
 * message_text. Sending is left to the submit function the caller passes in, which Enter or the
 * button reaches.
 */
#include "pages/chat/landing/landing_composer.hpp"

#include <string>

#include "base/white_space.hpp"
#include "chat/agents.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

// Only these four agent ids are drawn with an image; any other agent gets the lettered fallback,
// even if an icon asset exists for its model.
bool known_icon(std::string_view id) {
    return id == "claude" || id == "codex" || id == "gemini" || id == "aider";
}

// Dereferences the icon asset, so callers first check that agent_icon_asset_for_model returned
// one, as both callers below do.
ui::Element agent_logo(const chat::AgentOption& agent, const char* style) {
    return ui::img()
        .cls("pane-agent-logo")
        .attr("src", std::string(chat::agent_icon_asset_for_model(agent.model)->path))
        .attr("alt", std::string(agent.name))
        .attr("style", style);
}

ui::Element agent_pill(const LandingState& state, const chat::AgentOption& agent) {
    auto pill = ui::button().cls("agent-pill");
    // The fallback is a one-byte slice of agent.icon, colored with agent.color; an empty icon
    // gives an empty badge.
    if (known_icon(agent.id) && chat::agent_icon_asset_for_model(agent.model)) {
        pill.child(agent_logo(agent, "width:14px;height:14px;border-radius:3px;"));
    } else {
        pill.child(ui::span()
                       .cls("agent-pill-icon")
                       .attr("style", "color:" + std::string(agent.color) + ";")
                       .text(std::string(agent.icon.substr(0, 1))));
    }
    pill.text(std::string(agent.name));
    pill.child(ui::span().cls("agent-pill-arrow").text("\u25BE"));
    // The click flips the menu open or shut from its current value.
    return std::move(pill).on(
        "click", [state] { state.agent_menu_open.set(!state.agent_menu_open.peek()); });
}

ui::Element agent_menu(const LandingState& state, unsigned chosen) {
    auto menu = ui::div().cls("landing-agent-dropdown");
    for (unsigned i = 0; i < chat::AGENT_OPTIONS.size(); ++i) {
        const auto& agent = chat::AGENT_OPTIONS[i];
        // The option at the chosen index gets "selected". The menu's fallback differs from the
        // pill's: it takes the first byte of the name, on a square in the agent's color.
        auto option =
            ui::div().cls(i == chosen ? "landing-agent-option selected" : "landing-agent-option");
        if (known_icon(agent.id) && chat::agent_icon_asset_for_model(agent.model)) {
            option.child(agent_logo(agent, "width:20px;height:20px;border-radius:4px;"));
        } else {
            option.child(ui::div()
                             .cls("pane-agent-icon")
                             .attr("style", "background:" + std::string(agent.color) +
                                                ";width:20px;height:20px;font-size:11px;")
                             .text(std::string(agent.name.substr(0, 1))));
        }
        option.child(
            ui::div()
                .cls("pane-agent-info")
                .child(ui::div().cls("pane-agent-name").text(std::string(agent.name)))
                .child(ui::div().cls("pane-agent-desc").text(std::string(agent.description))));
        // Picking an agent also closes the menu.
        menu.child(std::move(option).on("click", [state, i] {
            state.agent_index.set(i);
            state.agent_menu_open.set(false);
        }));
    }
    return menu;
}

}  // namespace

ui::Element landing_composer(const LandingState& state, const std::function<void()>& submit) {
    // An index past the end of AGENT_OPTIONS is shown as the first agent, the same fallback
    // EmptyPane's submit uses.
    const unsigned chosen =
        state.agent_index.read() < chat::AGENT_OPTIONS.size() ? state.agent_index.read() : 0;
    const auto& agent = chat::AGENT_OPTIONS[chosen];
    const auto& text = state.message_text.read();
    const bool creating = state.creating_session.read();
    // Only non-blank text counts: "  " leaves the send button disabled and the container without
    // "has-text".
    const bool has_text = !trim_white_space(text).empty();

    auto area = ui::div().cls("chat-input-area landing-input-area");
    // The error line appears while create_error holds a message, and its dismiss button clears it.
    if (const auto& error = state.create_error.read()) {
        area.child(
            ui::div()
                .cls("chat-error-inline")
                .child(ui::span().cls("chat-error-icon").text("\u26A0"))
                .child(ui::span().text(*error))
                .child(ui::button().cls("chat-error-dismiss").text("\u2715").on("click", [state] {
                    state.create_error.set(std::nullopt);
                })));
    }

    auto toolbar = ui::div().cls("input-toolbar").child(agent_pill(state, agent));
    if (state.agent_menu_open.read())
        toolbar.child(agent_menu(state, chosen));
    toolbar.child(ui::span().cls("toolbar-spacer"));
    toolbar.child(
        ui::button().cls("input-action-btn").attr("title", "Attach file").text("\U0001F4CE"));

    // While a session is being created, the placeholder says so and the field is disabled below.
    auto field =
        ui::textarea()
            .cls("chat-input-field")
            .attr("rows", "1")
            .attr("spellcheck", "false")
            .attr("autocomplete", "off")
            .attr("placeholder",
                  creating
                      ? std::string("Creating session...")
                      : "Message " + std::string(chat::agent_name_for_model(agent.model)) + "...")
            .value(text)
            .on("input", [state](ui::Event& e) { state.message_text.set(e.value()); })
            .on("keydown", [submit](ui::Event& e) {
                // Enter confirming an input method's composition picks the composed
                // text; it is not a send.
                if (e.key() != "Enter" || e.shift() || e.is_composing())
                    return;
                // Prevents the newline; the submit that EmptyPane passes in checks for blank text
                // and for a session already being created.
                e.prevent_default();
                submit();
            });
    field.disabled(creating);

    auto send = ui::button().cls("chat-send-btn").text(creating ? "\u23F3" : "\u2191");
    // The button is disabled while creating or while the text is blank, and it shows a different
    // glyph while creating.
    send.disabled(creating || !has_text);
    send.on("click", [submit] { submit(); });

    area.child(ui::div()
                   .cls("chat-input-wrap")
                   .child(ui::div()
                              .cls(has_text ? "chat-input-container landing-input has-text"
                                            : "chat-input-container landing-input")
                              .child(std::move(toolbar))
                              .child(ui::div()
                                         .cls("input-text-row")
                                         .child(std::move(field))
                                         .child(std::move(send)))));
    return area;
}

}  // namespace telmor::pages
