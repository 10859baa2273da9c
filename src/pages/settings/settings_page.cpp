/*
 * Renders the settings overlay: the agent connection fields, Save and Save & Connect, and an
 * onboarding reset. An effect loads the stored URL and key from the current client into PageState.
 * The key input then holds only a mask, and the connection_choice helpers map it back to the real
 * key when saving. Save writes the preferences to the current agent. Save & Connect also replaces
 * the app's client with the local agent, or with a remote one that passes a health check, and that
 * replacement reruns the load against the new client.
 */
#include "pages/settings/settings_page.hpp"

#include <optional>
#include <string>
#include <utility>

#include "api/local_agent.hpp"
#include "base/white_space.hpp"
#include "chat/state/contexts.hpp"
#include "components/form/labelled_input.hpp"
#include "pages/settings/connection_choice.hpp"
#include "ui/hooks.hpp"

namespace telmor::pages {
namespace {

using namespace settings;

// SettingsPage initialises this by position, so its use_signal list must follow this field order.
struct PageState {
    ui::Signal<std::string> url_text;  // as typed
    ui::Signal<std::string> key_text;  // as typed, or the mask of the stored key
    ui::Signal<bool> saving;
    ui::Signal<std::optional<std::string>> message;
    ui::Signal<bool> loaded;
    // The key as the agent stores it; kept out of the page, which only shows its mask.
    ui::Signal<std::optional<std::string>> stored_key;
};

// What the agent now stores as the key: the field shows its mask, or nothing when the stored key
// is empty. None (the key was not read or not sent) leaves both as they are.
void remember_stored_key(const PageState& state, const std::optional<std::string>& key) {
    if (!key)
        return;
    if (key->empty()) {
        state.stored_key.set(std::nullopt);
        state.key_text.set(std::string());
        return;
    }
    state.stored_key.set(key);
    state.key_text.set(masked_key(*key));
}

// Only string values are taken; anything else, or a failed request, leaves the inputs as they are.
// loaded is set on every path, so the page leaves its loading view even when the preferences
// cannot be read.
rt::Task<void> load(api::AgentClient client, PageState state) {
    auto outcome = co_await client.action("user.preferences.get", Json::object());
    if (outcome && outcome.value().success && outcome.value().data &&
        outcome.value().data->is_object()) {
        const Json& data = *outcome.value().data;
        if (auto url = data.find("agent_url"); url != data.end() && url->is_string())
            state.url_text.set(url->get<std::string>());
        if (auto key = data.find("agent_api_key"); key != data.end() && key->is_string())
            remember_stored_key(state, key->get<std::string>());
    }
    state.loaded.set(true);
}

// Both Save and Save & Connect set `saving` here, before anything is awaited: a double click
// runs one of them once.
bool begin_saving(const PageState& state) {
    if (state.saving.peek())
        return false;
    state.saving.set(true);
    state.message.set(std::nullopt);
    return true;
}

// The key and preferences are computed from the inputs at click time, before the request, so edits
// made during the save do not change what is sent.
void save(const PageState& state, const chat::AppContext& app) {
    if (!begin_saving(state))
        return;
    auto key = key_to_send(state.key_text.peek(), state.stored_key.peek());
    auto preferences = agent_preferences(state.url_text.peek(), key);
    ui::spawn([client = app.client.peek(), preferences = std::move(preferences),
               key = std::move(key), state]() -> rt::Task<void> {
        auto outcome = co_await client.action("user.preferences.update", preferences);
        state.message.set(save_message(outcome));
        // After a successful save, a key that was not sent (empty field) becomes an empty string,
        // which clears the stored key and the field; a sent key is masked again. A failed save
        // keeps both.
        if (outcome && outcome.value().success)
            remember_stored_key(state, key.value_or(std::string()));
        state.saving.set(false);
    });
}

void save_and_connect(const PageState& state, const chat::AppContext& app) {
    if (!begin_saving(state))
        return;
    auto key = key_to_send(state.key_text.peek(), state.stored_key.peek());
    auto preferences = agent_preferences(state.url_text.peek(), key);
    std::string url(trim_white_space(state.url_text.peek()));
    ui::spawn([client = app.client.peek(), preferences = std::move(preferences),
               key = std::move(key), url = std::move(url), state, app]() -> rt::Task<void> {
        // Stored in the agent in use before the switch; its outcome does not stop the switch.
        (void)co_await client.action("user.preferences.update", preferences);
        // Unlike save, the key is remembered whatever the update's outcome, and a none key leaves
        // the field and the stored key as they were.
        remember_stored_key(state, key);
        if (url.empty()) {
            auto local = api::AgentClient::local();
            // Every load reads the stored agent from the local agent: it must hear of the return
            // too, or the next load switches back to the remote agent.
            const bool elsewhere = !(local == client) && local.socket.has_value();
            // The extra write happens only when the client in use is not the local agent and the
            // local agent has a socket.
            if (elsewhere) {
                (void)co_await local.action("user.preferences.update", preferences);
            }
            app.client.set(std::move(local));
            state.message.set("Switched to local agent");
        } else {
            // The remote agent gets the key that was sent, and it becomes the app's client only if
            // its health check passes.
            auto remote = api::AgentClient::remote(url, key);
            const bool reachable = co_await remote.health();
            if (reachable) {
                app.client.set(std::move(remote));
                state.message.set("Connected to remote agent");
            } else {
                // On failure the current client stays, and the "Cannot" prefix makes message_class
                // style this line as an error.
                state.message.set("Cannot reach " + url);
            }
        }
        // Cleared on both branches after the client switch, so the buttons stay disabled until the
        // whole sequence ends.
        state.saving.set(false);
    });
}

// The app flag is cleared after the update returns, whatever its outcome, and is not read back
// from the response.
void reset_onboarding(const chat::AppContext& app) {
    ui::spawn([client = app.client.peek(), app]() -> rt::Task<void> {
        Json preferences{{"onboarding_completed", false}};
        (void)co_await client.action("user.preferences.update", preferences);
        app.onboarding_completed.set(false);
    });
}

// Both buttons share the saving flag, so starting either one disables and relabels both while a
// save runs.
ui::Element connection_section(const PageState& state, const chat::AppContext& app) {
    const bool saving = state.saving.read();
    auto save_button = ui::button()
                           .cls("settings-btn secondary")
                           .text(saving ? "Saving..." : "Save")
                           .on("click", [state, app] { save(state, app); });
    auto connect_button = ui::button()
                              .cls("settings-btn primary")
                              .text(saving ? "Connecting..." : "Save & Connect")
                              .on("click", [state, app] { save_and_connect(state, app); });
    save_button.disabled(saving);
    connect_button.disabled(saving);
    auto section =
        ui::div()
            .cls("settings-section")
            .child(ui::h3().text("Agent Connection"))
            .child(ui::p()
                       .cls("settings-desc")
                       .text("Connect to a remote TELMOR agent to work across devices. Leave empty "
                             "to use the "
                             "local agent."))
            .child(components::labelled_input(components::kPageInput,
                                              {.type = "text",
                                               .placeholder = "https://agent.example.com:3001",
                                               .label = "Agent URL",
                                               .id = "agent-url"},
                                              state.url_text))
            .child(components::labelled_input(
                components::kPageInput,
                {.type = "password",
                 .placeholder = "Optional \u2014 required for remote agents",
                 .label = "API Key",
                 .id = "agent-key"},
                state.key_text))
            .child(ui::div()
                       .cls("settings-actions")
                       .child(std::move(save_button))
                       .child(std::move(connect_button)));
    // The status line appears once a save has produced a message; begin_saving clears it when the
    // next save starts.
    if (const auto& message = state.message.read())
        section.child(ui::div().cls(message_class(*message)).text(*message));
    // Shows the base URL of the client in use, which changes only after a successful switch.
    section.child(ui::div()
                      .cls("settings-current")
                      .child(ui::span().cls("settings-label").text("Current: "))
                      .child(ui::span().cls("settings-value").text(app.client.read().base_url)));
    return section;
}

ui::Element developer_section(const chat::AppContext& app) {
    return ui::div()
        .cls("settings-section")
        .child(ui::h3().text("Developer"))
        .child(
            ui::div()
                .cls("settings-field")
                .child(
                    ui::p()
                        .cls("settings-desc")
                        .text("Reset onboarding to re-test the roles selection flow. You will stay "
                              "signed in."))
                .child(ui::button()
                           .cls("settings-btn secondary")
                           .text("Reset Onboarding")
                           .on("click", [app] { reset_onboarding(app); })));
}

}  // namespace

ui::Element SettingsPage() {
    const auto app = ui::use_context<chat::AppContext>();
    const PageState state{
        ui::use_signal(std::string()), ui::use_signal(std::string()),
        ui::use_signal(false),         ui::use_signal(std::optional<std::string>()),
        ui::use_signal(false),         ui::use_signal(std::optional<std::string>()),
    };
    // Runs again whenever the client is replaced: the inputs then show what that agent stores.
    ui::use_effect([app, state] {
        auto client = app.client.read();
        ui::spawn([client = std::move(client), state]() -> rt::Task<void> {
            co_await load(client, state);
        });
    });

    auto page =
        ui::div()
            .cls("settings-page")
            .child(
                ui::div()
                    .cls("settings-header")
                    .child(ui::h2().text("Settings"))
                    .child(ui::button().cls("settings-close-btn").text("\u2715").on("click", [app] {
                        // Closing clears the app's overlay without saving the inputs.
                        app.overlay.set(std::nullopt);
                    })));
    // Until the first load finishes the sections are not built, so the inputs never show empty
    // before the stored values arrive.
    if (!state.loaded.read())
        return std::move(page).child(ui::div().cls("settings-loading").text("Loading..."));
    return std::move(page).child(ui::div()
                                     .cls("settings-sections")
                                     .child(connection_section(state, app))
                                     .child(developer_section(app)));
}

}  // namespace telmor::pages
