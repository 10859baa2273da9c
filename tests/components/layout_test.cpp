// The main layout on the test page with the dev agent behind it: its choice of content, and the
// update banner's states with scripted releases and installations.
#include "components/layout/layout.hpp"

#include <gtest/gtest.h>

#include "base/log/logger.hpp"
#include "base/runtime/channel.hpp"
#include "components/layout/update_service.hpp"
#include "shell/app_root.hpp"
#include "shell_fixture.hpp"
#include "support/agent_test.hpp"
#include "support/log_capture.hpp"
#include "support/run_task.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;

// Releases and installations the test decides.
struct Scripted {
    // What check returns; no value means no update is found.
    std::optional<api::UpdateInfo> release;
    // Counts the calls to install; restarts likewise counts the calls to restart.
    int installs = 0;
    int restarts = 0;
    std::optional<std::string> relaunch_failure;  // none: the relaunch ends the process
    // Install waits on this channel, so each installation stays pending until the test sends its
    // outcome: no value inside means success, a string is the failure message.
    rt::Channel<std::optional<std::string>> outcomes{4};
};

struct RootProps {
    std::shared_ptr<Scripted> scripted;
    bool operator==(const RootProps&) const = default;
};

// Builds an UpdateService whose check, install and restart all read from or count into the shared
// Scripted, provides it as context, and renders the app's real routes.
ui::Element Root(const RootProps& props) {
    auto scripted = props.scripted;
    UpdateService service;
    service.check = [scripted]() -> rt::Task<std::optional<api::UpdateInfo>> {
        co_return scripted->release;
    };
    service.install = [scripted](api::UpdateInfo) -> rt::Task<std::optional<std::string>> {
        ++scripted->installs;
        auto outcome = co_await scripted->outcomes.receive();
        // If receive yields nothing, value_or turns that into nullopt, the same outcome as a
        // success.
        co_return outcome.value_or(std::nullopt);
    };
    service.restart = [scripted]() -> std::optional<std::string> {
        ++scripted->restarts;
        return scripted->relaunch_failure;
    };
    ui::provide_context(service);
    return ui::router(shell::app_routes());
}

class LayoutTest : public test::AgentTest {
  protected:
    // Unmounts the page and drains its pending work before the fixture's members are destroyed.
    void TearDown() override { ui.unmount_and_drain(); }

    // Stores preferences through the local agent client and runs the action to completion on the
    // page's loop; the test fails unless there is an answer holding a value that reports success.
    void store_preferences(const Json& prefs) {
        auto client = api::AgentClient::local();
        auto answer = test::run_task(ui.loop(), client.action("user.preferences.update", prefs));
        ASSERT_TRUE(answer && *answer && answer->value().success);
    }

    void mount() { ui.mount(ui::component(Root, RootProps{scripted})); }

    // Runs the page's loop until the query matches, for at most 20 seconds; returns false on
    // timeout.
    bool wait_for(const Query& query) {
        return ui.run_until([&] { return ui.exists(query); }, std::chrono::seconds(20));
    }

    TestUi ui;
    // Shared with Root's lambdas, so the test can change the script and read the counters after
    // mounting.
    std::shared_ptr<Scripted> scripted = std::make_shared<Scripted>();
};

api::UpdateInfo release(std::string version) {
    api::UpdateInfo info;
    info.version = std::move(version);
    return info;
}

// Without a stored key the sign-in gate shows and no banner appears, even though check would
// report 9.9.9.
TEST_F(LayoutTest, StartingThenSignInGateWithoutAKeyEvenWithAnUpdateFound) {
    scripted->release = release("9.9.9");
    mount();
    EXPECT_EQ(ui.find(by_class("onboarding-subtitle")).text(), "Starting...");
    ASSERT_TRUE(wait_for(by_class("onboarding-title")));
    EXPECT_EQ(ui.find(by_class("onboarding-title")).text(), "Create your account");
    EXPECT_FALSE(ui.exists(by_class("topbar")));
    EXPECT_FALSE(ui.exists(by_class("statusbar")));
    EXPECT_FALSE(ui.exists(by_class("update-banner")));
}

TEST_F(LayoutTest, OnboardingGateUntilTheFlagIsStoredThenTheShell) {
    // The user name starts with ß, whose initial upper-cases to SS, checked once the shell shows.
    store_preferences({{"backend_api_key", "acct_x"}, {"backend_user_name", "ß-user"}});
    mount();
    ASSERT_TRUE(wait_for(by_text("What's your name?")));
    EXPECT_FALSE(ui.exists(by_class("topbar")));

    // Remounts after storing the flag, so the layout reads the preferences afresh.
    ui.unmount_and_drain();
    store_preferences({{"onboarding_completed", true}});
    mount();
    ASSERT_TRUE(wait_for(by_class("app-shell")));
    EXPECT_EQ(ui.find(by_class("profile-initial")).text(), "SS");
    EXPECT_EQ(ui.find(by_class("project-selector-name")).text(), "demo ·");
    EXPECT_TRUE(ui.exists(by_class("chat-view")));
    // Waits for the services text before checking the version's tail, which ends in a relative
    // time.
    ASSERT_TRUE(wait_for(by_text("2 services")));
    EXPECT_TRUE(ui.find(by_class("statusbar-version")).text().ends_with("ago)") ||
                ui.find(by_class("statusbar-version")).text().ends_with("(just now)"));
}

TEST_F(LayoutTest, BannerOffersInstallsOnceAndShowsAFailureUntilDismissed) {
    store_preferences({{"backend_api_key", "acct_x"}, {"onboarding_completed", true}});
    scripted->release = release("9.9.9");
    mount();
    ASSERT_TRUE(wait_for(by_class("update-banner")));
    EXPECT_EQ(ui.find(by_class("update-banner-text")).text(), "v9.9.9 available");
    EXPECT_EQ(ui.find(by_class("update-dot")).attr("title"), "v9.9.9 available — click to update");

    // Two clicks before the banner re-renders: one installation.
    auto update_now = ui.find(by_class("update-banner-btn"));
    // Both clicks go to the same node before the page settles, so the second arrives while the
    // first install is pending; installs must still be 1.
    ui.host().deliver(ui::DomEvent{update_now.id(), "click"});
    ui.host().deliver(ui::DomEvent{update_now.id(), "click"});
    ui.settle();
    EXPECT_EQ(scripted->installs, 1);
    // While installing the banner says that and nothing else.
    EXPECT_EQ(ui.find(by_class("update-banner")).text(), "Installing v9.9.9...");
    EXPECT_EQ(ui.find(by_class("update-banner-text")).text(), "Installing v9.9.9...");
    EXPECT_FALSE(ui.exists(by_tag("button").and_class("update-banner-btn")));

    test::LogCapture logs;
    std::optional<std::string> failure = "signature mismatch";
    // Ends the pending install with a failure message.
    ASSERT_TRUE(scripted->outcomes.try_send(failure));
    ASSERT_TRUE(wait_for(by_class("update-error")));
    // Logged under the updater's target, as every update event is.
    std::vector<std::string> failures;
    for (const auto& entry : logs.entries()) {
        if (entry.message.starts_with("Update install failed: "))
            failures.push_back(entry.target + " " + entry.message);
    }
    EXPECT_EQ(failures, std::vector<std::string>{
                            "telmor::api::update Update install failed: signature mismatch"});
    EXPECT_EQ(ui.find(by_class("update-error")).text(), "Update failed: signature mismatch");
    EXPECT_EQ(ui.count(by_tag("button").and_class("update-banner-dismiss")), 1u);
    EXPECT_FALSE(ui.exists(by_class("update-banner-btn")));
    // A failed install never reaches restart.
    EXPECT_EQ(scripted->restarts, 0);

    ui.click(by_class("update-banner-dismiss"));
    EXPECT_FALSE(ui.exists(by_class("update-banner")));
    // The status bar's right side brings it back, without the error.
    ui.click(by_class("statusbar-version"));
    EXPECT_EQ(ui.find(by_class("update-banner-text")).text(), "v9.9.9 available");

    // This second install succeeds, and a success leads to exactly one restart.
    ui.click(by_class("update-banner-btn"));
    std::optional<std::string> success;
    ASSERT_TRUE(scripted->outcomes.try_send(success));
    ASSERT_TRUE(ui.run_until([&] { return scripted->restarts == 1; }));
    EXPECT_EQ(scripted->installs, 2);
}

TEST_F(LayoutTest, ARelaunchThatCannotStartKeepsThisWindowAndSaysSo) {
    store_preferences({{"backend_api_key", "acct_x"}, {"onboarding_completed", true}});
    scripted->release = release("9.9.9");
    // The relaunch reports this failure instead of ending the process, so the window stays and the
    // banner shows the combined message.
    scripted->relaunch_failure = "No such file or directory";
    mount();
    ASSERT_TRUE(wait_for(by_class("update-banner-btn")));
    ui.click(by_class("update-banner-btn"));
    std::optional<std::string> success;
    ASSERT_TRUE(scripted->outcomes.try_send(success));
    ASSERT_TRUE(wait_for(by_class("update-error")));
    EXPECT_EQ(ui.find(by_class("update-error")).text(),
              "Update failed: the update is installed, but the new version could not be started: "
              "No such file or directory");
    // Restart was still called once before its failure was shown.
    EXPECT_EQ(scripted->restarts, 1);
}

TEST_F(LayoutTest, NoBannerWithoutARelease) {
    store_preferences({{"backend_api_key", "acct_x"}, {"onboarding_completed", true}});
    mount();
    ASSERT_TRUE(wait_for(by_text("2 services")));
    EXPECT_FALSE(ui.exists(by_class("update-banner")));
    EXPECT_FALSE(ui.exists(by_class("update-dot")));
    // With no release the status bar's right side carries only its base class, with no extra
    // marker.
    EXPECT_EQ(ui.find(by_class("statusbar-right")).attr("class"), "statusbar-right");
}

// Keeps the warnings logged while it lives.
struct WarningLog : log::Layer {
    std::vector<std::string> messages;
    // Keeps only the messages of Warn-level events; every other level is ignored.
    void on_event(const log::Event& event) override {
        if (event.level == log::Level::Warn)
            messages.push_back(event.message);
    }
};

TEST_F(LayoutTest, SignOutTheAgentRefusesStillReturnsToTheGateAndIsLogged) {
    store_preferences({{"backend_api_key", "acct_x"}, {"onboarding_completed", true}});
    mount();
    ASSERT_TRUE(wait_for(by_class("app-shell")));
    // Scripts the dev agent to answer preferences updates with a failure, so storing the sign-out
    // is refused.
    agent->control("POST", "/control/replies",
                   {{"action", "user.preferences.update"},
                    {"reply", {{"body", {{"success", false}, {"error", "read-only store"}}}}}});
    auto warnings = std::make_shared<WarningLog>();
    // Added just before the clicks and removed once the gate shows, so only the warnings from the
    // sign-out are kept.
    log::add_layer(warnings);

    ui.click(by_class("profile-btn"));
    // The menu name is empty because no backend_user_name was stored.
    EXPECT_EQ(ui.find(by_class("user-menu-name")).text(), "");
    // Clicking the danger item signs out; although the agent refuses to store it, the gate returns
    // and one warning is logged.
    ui.click(by_class("danger"));
    ASSERT_TRUE(wait_for(by_text("Create your account")));
    log::remove_layer(warnings);
    EXPECT_EQ(warnings->messages, std::vector<std::string>{"Sign-out not stored by the agent"});
}

}  // namespace
}  // namespace telmor::components
