// The settings page against two dev agents: the local one on its socket and a second one over
// TCP that wants an API key.
#include <gtest/gtest.h>

#include "chat/engine/initial_load.hpp"
#include "pages/page_fixture.hpp"
#include "pages/settings/settings_page.hpp"
#include "support/agent_test.hpp"
#include "support/log_capture.hpp"

namespace telmor::pages {
namespace {

using namespace ui::testing;
using testing::PageSetup;

// Its last four characters are all the key field's mask may show of it.
constexpr const char* kRemoteKey = "remote-secret-key-0042";

class SettingsTest : public test::AgentTest {
  protected:
    void SetUpWithAgent() override {
        // Port 0 makes the second agent bind a free port, and remote_url is built from the port it
        // reports.
        remote = std::make_unique<test::DevAgent>(
            std::vector<std::string>{"--port", "0", "--api-key", kRemoteKey}, "serve");
        remote_url = "http://127.0.0.1:" + std::to_string(*remote->port());
        setup->client = api::AgentClient::local();
        setup->overlay = chat::OverlayView::Settings;
    }
    void TearDown() override { ui.unmount_and_drain(); }

    // Waits until the sections render, which shows the first load finished.
    void mount() {
        ui.mount(testing::host(SettingsPage, setup));
        ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("settings-sections")); }));
    }
    void type(const char* id, const std::string& text) {
        ui.set_value(ui.find(by_attr("id", id)), text);
    }
    // Stores preferences through its own local client, bypassing the page; the tests call it
    // before mount.
    void store_preferences(const Json& prefs) {
        auto client = api::AgentClient::local();
        auto answer = test::run_task(ui.loop(), client.action("user.preferences.update", prefs));
        ASSERT_TRUE(answer && *answer && answer->value().success);
    }
    std::string message() {
        auto line = ui.find_optional(by_class("settings-msg"));
        return line ? line->text() : "";
    }

    std::unique_ptr<test::DevAgent> remote;
    std::string remote_url;
    TestUi ui;
    std::shared_ptr<PageSetup> setup = std::make_shared<PageSetup>();
};

TEST_F(SettingsTest, SaveStoresTrimmedValuesOrNullsAndReportsTheOutcome) {
    mount();
    // A first Save with empty fields sends null for both the URL and the key.
    ui.click(by_text("Save"));
    ASSERT_TRUE(ui.run_until([&] { return message() == "Saved"; }));
    EXPECT_TRUE(ui.find(by_class("settings-msg")).has_class("success"));
    type("agent-url", "  http://agent.example:3001 ");
    ui.click(by_text("Save"));
    ASSERT_TRUE(ui.run_until([&] {
        return message() == "Saved" &&
               testing::recorded_params(*agent, "user.preferences.update").size() == 2;
    }));
    EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update"),
              (std::vector<Json>{
                  {{"agent_url", nullptr}, {"agent_api_key", nullptr}},
                  {{"agent_url", "http://agent.example:3001"}, {"agent_api_key", nullptr}}}));
    // The field keeps the untrimmed text; only the value sent is trimmed.
    EXPECT_EQ(ui.find(by_attr("id", "agent-url")).value(), "  http://agent.example:3001 ");
    // A plain Save stores the URL but keeps the local client.
    EXPECT_EQ(setup->app->client.peek(), api::AgentClient::local());

    agent->control(
        "POST", "/control/replies",
        {{"action", "user.preferences.update"}, {"reply", {{"body", {{"success", false}}}}}});
    ui.click(by_text("Save"));
    // The refusal carries no error text, so the message is "Error: " with nothing after it.
    ASSERT_TRUE(ui.run_until([&] { return message() == "Error: "; }));
    EXPECT_TRUE(ui.find(by_class("settings-msg")).has_class("error"));
}

// The Save & Connect matrix: unreachable, reachable with the key, back to local.
TEST_F(SettingsTest, SaveAndConnectSwitchesOnlyToAReachableAgentAndBackToLocal) {
    // Captures log entries for the whole test; the loop at the end checks none of them holds the
    // key.
    test::LogCapture logs;
    mount();
    // Port 9 on localhost is unreachable, and the wait allows up to twenty seconds for the attempt
    // to fail.
    type("agent-url", "http://127.0.0.1:9");
    ui.click(by_text("Save & Connect"));
    ASSERT_TRUE(ui.run_until([&] { return message().starts_with("Cannot reach"); },
                             std::chrono::seconds(20)));
    EXPECT_EQ(message(), "Cannot reach http://127.0.0.1:9");
    EXPECT_TRUE(ui.find(by_class("settings-msg")).has_class("error"));
    EXPECT_EQ(setup->app->client.peek(), api::AgentClient::local());
    // An unreachable URL is still stored, even though the client does not switch.
    EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update").back(),
              (Json{{"agent_url", "http://127.0.0.1:9"}, {"agent_api_key", nullptr}}));

    // Two clicks of one press: one switch.
    type("agent-url", " " + remote_url + " ");
    type("agent-key", std::string(kRemoteKey) + " ");
    const auto connect = ui.find(by_text("Save & Connect")).id();
    ui.host().deliver(ui::DomEvent{connect, "click"});
    ui.host().deliver(ui::DomEvent{connect, "click"});
    ASSERT_TRUE(ui.run_until([&] { return message() == "Connected to remote agent"; },
                             std::chrono::seconds(20)));
    // Two updates in all: one for the unreachable attempt and one for the double click.
    EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update").size(), 2u);
    EXPECT_EQ(setup->app->client.peek(), api::AgentClient::remote(remote_url, kRemoteKey));
    EXPECT_EQ(ui.find(by_class("settings-value")).text(), remote_url);
    // The page reloads through the new client, which the remote agent lets in with the key.
    ASSERT_TRUE(ui.run_until(
        [&] { return !testing::recorded_params(*remote, "user.preferences.get").empty(); }));
    // The stored key is never shown again in full.
    const auto shown = ui.find(by_attr("id", "agent-key")).value();
    // The field shows neither the full key nor any copy of it, only a mask ending in its last four
    // characters.
    EXPECT_EQ(shown.find(kRemoteKey), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("0042"));

    // Clearing both fields and connecting switches back to the local client and empties the shown
    // URL.
    type("agent-url", "");
    type("agent-key", "");
    ui.click(by_text("Save & Connect"));
    ASSERT_TRUE(ui.run_until([&] { return message() == "Switched to local agent"; }));
    EXPECT_EQ(setup->app->client.peek(), api::AgentClient::local());
    EXPECT_EQ(ui.find(by_class("settings-value")).text(), "");
    // Nothing logged on the way holds the key.
    for (const auto& entry : logs.entries()) {
        EXPECT_EQ(entry.message.find(kRemoteKey), std::string::npos) << entry.message;
        for (const auto& field : entry.fields)
            EXPECT_EQ(field.value.find(kRemoteKey), std::string::npos) << field.name;
    }
}

// The key is stored before mount, so the field loads showing only the mask. Connecting without
// touching the field still connects with the stored key.
TEST_F(SettingsTest, AStoredKeyLoadsMaskedAndIsSentUnchangedWhileTheMaskStays) {
    auto client = api::AgentClient::local();
    Json stored{{"agent_url", remote_url}, {"agent_api_key", kRemoteKey}};
    auto answer = test::run_task(ui.loop(), client.action("user.preferences.update", stored));
    ASSERT_TRUE(answer && *answer && answer->value().success);
    mount();
    EXPECT_EQ(ui.find(by_attr("id", "agent-url")).value(), remote_url);
    const auto shown = ui.find(by_attr("id", "agent-key")).value();
    EXPECT_EQ(shown.find(kRemoteKey), std::string::npos) << shown;
    ui.click(by_text("Save & Connect"));
    ASSERT_TRUE(ui.run_until([&] { return message() == "Connected to remote agent"; },
                             std::chrono::seconds(20)));
    EXPECT_EQ(setup->app->client.peek().api_key, kRemoteKey);
}

// What the key field shows and what Save sends: the mask stands for the stored key and is never
// stored or sent itself; an empty stored key is an empty field.
TEST_F(SettingsTest, TheKeyFieldNeverStoresOrSendsTheMask) {
    // One row per case: what is stored, what is typed, what the field shows, and what each Save
    // sends.
    struct Case {
        const char* name;
        Json stored_key;                  // "agent_api_key" stored before the page opens
        std::optional<std::string> type;  // typed into the key field; none: left untouched
        std::string shown_before;         // the field once loaded ("mask": the stored key's mask)
        Json sent;                        // "agent_api_key" of each of two Saves in a row
    };
    // A typed key replaces the mask and is sent as typed. A short key with nothing stored is sent
    // unchanged.
    const Case cases[] = {
        {"stored empty, untouched", "", std::nullopt, "", nullptr},
        {"stored key, untouched", kRemoteKey, std::nullopt, "mask", kRemoteKey},
        {"typed key over the stored one", kRemoteKey, "typed-key-123456", "mask",
         "typed-key-123456"},
        {"typed short key, nothing stored", nullptr, "abc", "", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stores the case's key with a null URL before each mount, so the cases do not depend on
        // one another.
        store_preferences({{"agent_url", nullptr}, {"agent_api_key", c.stored_key}});
        // The agent's record accumulates across cases, so the checks count from this baseline.
        const auto sent_before = testing::recorded_params(*agent, "user.preferences.update").size();
        mount();
        const auto shown = ui.find(by_attr("id", "agent-key")).value();
        // A masked field starts with eight bullet characters.
        if (c.shown_before == "mask") {
            EXPECT_TRUE(shown.starts_with("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"))
                << shown;
            EXPECT_EQ(shown.find(kRemoteKey), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown, c.shown_before);
        }
        if (c.type)
            type("agent-key", *c.type);
        // The second Save follows what the first left in the field.
        for (std::size_t save = 0; save < 2; ++save) {
            ui.click(by_text("Save"));
            ASSERT_TRUE(ui.run_until([&] {
                return message() == "Saved" &&
                       testing::recorded_params(*agent, "user.preferences.update").size() ==
                           sent_before + save + 1;
            }));
            EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update").back(),
                      (Json{{"agent_url", nullptr}, {"agent_api_key", c.sent}}))
                << "save " << save;
        }
        // Unmounts so the next case mounts the page fresh over its own stored key.
        ui.unmount_and_drain();
    }
}

// Remote, then back to local: the local agent hears of the return, so the next load (as after
// the reconnect the switch causes) stays on the local agent.
TEST_F(SettingsTest, BackToLocalSticksThroughTheNextLoad) {
    mount();
    type("agent-url", remote_url);
    type("agent-key", kRemoteKey);
    ui.click(by_text("Save & Connect"));
    ASSERT_TRUE(ui.run_until([&] { return message() == "Connected to remote agent"; },
                             std::chrono::seconds(20)));
    // Waits until the page has reloaded through the remote agent, so the switch back starts from a
    // live remote connection.
    ASSERT_TRUE(ui.run_until(
        [&] { return !testing::recorded_params(*remote, "user.preferences.get").empty(); }));

    type("agent-url", "");
    type("agent-key", "");
    ui.click(by_text("Save & Connect"));
    ASSERT_TRUE(ui.run_until([&] { return message() == "Switched to local agent"; }));
    ASSERT_EQ(setup->app->client.peek(), api::AgentClient::local());
    // Going back to local stores nulls for both the URL and the key with the local agent.
    EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update").back(),
              (Json{{"agent_url", nullptr}, {"agent_api_key", nullptr}}));

    // With TELMOR_AGENT_URL cleared for this scope, only the stored preferences could point the
    // reload at the remote agent.
    test::ScopedEnv no_url("TELMOR_AGENT_URL", nullptr);
    // Baseline of the remote agent's preference reads, used to show the reload adds none.
    const auto remote_gets = testing::recorded_params(*remote, "user.preferences.get").size();
    bool reloaded = false;
    // Runs the initial load directly through the current client, as a reconnect would.
    auto reload = rt::spawn(ui.loop().executor(), [&]() -> rt::Task<void> {
        co_await chat::load_initial_data(setup->app->client.peek(), *setup->app, *setup->store);
        reloaded = true;
    });
    ASSERT_TRUE(ui.run_until([&] { return reloaded; }, std::chrono::seconds(30)));
    EXPECT_EQ(setup->app->client.peek(), api::AgentClient::local());
    EXPECT_EQ(ui.find(by_class("settings-value")).text(), "");
    EXPECT_EQ(ui.find(by_attr("id", "agent-url")).value(), "");
    EXPECT_EQ(ui.find(by_attr("id", "agent-key")).value(), "");
    // Nothing of the reload went to the remote agent.
    EXPECT_EQ(testing::recorded_params(*remote, "user.preferences.get").size(), remote_gets);
}

// The agent refuses the update with an error, yet the flag must still clear, and the overlay must
// stay on Settings.
TEST_F(SettingsTest, ResetOnboardingClearsTheFlagEvenWhenTheAgentRefuses) {
    agent->control("POST", "/control/replies",
                   {{"action", "user.preferences.update"},
                    {"reply", {{"body", {{"success", false}, {"error", "no"}}}}}});
    mount();
    // Set after mount, so clearing it is the reset's own doing.
    setup->app->onboarding_completed.set(true);
    ui.click(by_text("Reset Onboarding"));
    ASSERT_TRUE(ui.run_until([&] { return !setup->app->onboarding_completed.peek(); }));
    EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update"),
              (std::vector<Json>{{{"onboarding_completed", false}}}));
    EXPECT_EQ(setup->app->overlay.peek(), chat::OverlayView::Settings);
}

}  // namespace
}  // namespace telmor::pages
