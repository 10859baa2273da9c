// The sign-in gate and the sign-in page against the dev agent and its account backend.
#include <gtest/gtest.h>

#include "pages/page_fixture.hpp"
#include "pages/sign_in/auth_gate.hpp"
#include "pages/sign_in/sign_in_page.hpp"
#include "support/agent_test.hpp"

namespace telmor::pages {
namespace {

using namespace ui::testing;
using testing::PageSetup;

class SignInTest : public test::AgentTest {
  protected:
    SignInTest() : AgentTest({"--backend-port", "0"}) {}
    void SetUpWithAgent() override { setup->client = api::AgentClient::local(); }
    void TearDown() override { ui.unmount_and_drain(); }

    size_t held(const std::string& name) {
        return agent->control("GET", "/control/held")["held"].value(name, std::size_t{0});
    }

    TestUi ui;
    std::shared_ptr<PageSetup> setup = std::make_shared<PageSetup>();
};

// The gate goes away as soon as the key is set; the preference save it started must still reach
// the agent (here its answer comes only after the gate is gone), or the next start asks to sign
// in again.
TEST_F(SignInTest, GateRegistersAndItsSaveSurvivesTheGate) {
    agent->control("POST", "/control/replies",
                   {{"action", "user.preferences.update"}, {"reply", {{"hold", "save"}}}});
    ui.mount(testing::host(AuthGate, setup, /*as_sign_in_gate=*/true));
    EXPECT_EQ(ui.find(by_class("onboarding-title")).text(), "Create your account");
    auto inputs = ui.find_all(by_class("onboarding-input"));
    ASSERT_EQ(inputs.size(), 3u);
    ui.set_value(inputs[0], " Dana ");
    ui.set_value(inputs[1], "\u00A0dana@example.com ");
    ui.set_value(inputs[2], "long-password ");
    ui.press_key(inputs[2], KeyPress{.key = "Enter"});

    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("signed-in")) && held("save") == 1; },
                             std::chrono::seconds(20)));
    const auto key = setup->app->backend_api_key.peek();
    ASSERT_TRUE(key && key->starts_with("acct_"));
    EXPECT_EQ(setup->app->backend_user_name.peek(), "Dana");
    EXPECT_EQ(
        testing::recorded_params(*agent, "users.register", test::received_by("backend")),
        (std::vector<Json>{
            {{"email", "dana@example.com"}, {"password", "long-password"}, {"name", "Dana"}}}));

    agent->control("POST", "/control/release", {{"hold", "save"}});
    ASSERT_TRUE(ui.run_until(
        [&] { return testing::stored_preferences(ui).value("backend_api_key", "") == *key; },
        std::chrono::seconds(20)));
    EXPECT_EQ(testing::stored_preferences(ui).value("backend_user_name", ""), "Dana");
}

TEST_F(SignInTest, GateAsksForANameToRegisterAndShowsRefusals) {
    ui.mount(testing::host(AuthGate, setup, true));
    auto inputs = ui.find_all(by_class("onboarding-input"));
    ui.set_value(inputs[1], "dana@example.com");
    ui.set_value(inputs[2], "   ");
    EXPECT_TRUE(ui.find(by_class("onboarding-primary-btn")).attr("disabled").has_value());
    ui.set_value(inputs[2], "short");
    ASSERT_FALSE(ui.find(by_class("onboarding-primary-btn")).attr("disabled").has_value());
    ui.click(by_class("onboarding-primary-btn"));
    EXPECT_EQ(ui.find(by_class("onboarding-error")).text(), "Please enter your name");
    EXPECT_TRUE(
        testing::recorded_params(*agent, "users.register", test::received_by("backend")).empty());
    // The line above the inputs leaves each input its own element (the focus stays put).
    for (const auto& input : inputs)
        ASSERT_TRUE(input.exists());
    EXPECT_EQ(inputs[1].value(), "dana@example.com");

    ui.set_value(inputs[0], "Dana");
    ui.click(by_class("onboarding-primary-btn"));
    ASSERT_TRUE(ui.run_until(
        [&] {
            auto line = ui.find_optional(by_class("onboarding-error"));
            return line && line->text() == "Password must be at least 8 characters";
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(ui.find(by_class("onboarding-primary-btn")).text(), "Create Account");
    // Typing keeps the line; the toggle clears it and keeps the texts.
    ui.set_value(inputs[2], "still short");
    EXPECT_TRUE(ui.exists(by_class("onboarding-error")));
    ui.click(by_class("signin-toggle-btn"));
    EXPECT_FALSE(ui.exists(by_class("onboarding-error")));
    EXPECT_EQ(ui.find(by_class("onboarding-title")).text(), "Welcome back");
    EXPECT_EQ(ui.count(by_class("onboarding-input")), 2u);
    EXPECT_EQ(ui.find(by_attr("type", "email")).value(), "dana@example.com");
}

// `loading` is set by the handler: two Enters delivered before anything re-renders send once.
TEST_F(SignInTest, PageSignsInOnceOnADoubleEnterAndClosesItself) {
    setup->overlay = chat::OverlayView::SignIn;
    ui.mount(testing::host(SignInPage, setup));
    EXPECT_EQ(ui.find(by_tag("h2")).text(), "Sign In");
    ui.set_value(ui.find(by_attr("id", "signin-email")), " dev@example.com ");
    ui.set_value(ui.find(by_attr("id", "signin-password")), "password");
    const auto password = ui.find(by_attr("id", "signin-password")).id();
    ui.host().deliver(ui::DomEvent{password, "keydown", {{"key", "Enter"}}});
    ui.host().deliver(ui::DomEvent{password, "keydown", {{"key", "Enter"}, {"shift", true}}});
    ui.settle();
    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("overlay-closed")); },
                             std::chrono::seconds(20)));
    EXPECT_EQ(testing::recorded_params(*agent, "users.login", test::received_by("backend")).size(),
              1u);
    EXPECT_TRUE(setup->app->backend_api_key.peek().has_value());
    EXPECT_EQ(setup->app->backend_user_name.peek(), "Dev User");
}

TEST_F(SignInTest, PageSaysAuthenticationFailedForASuccessWithoutAKey) {
    agent->control("POST", "/control/replies",
                   {{"action", "users.login"},
                    {"listener", "backend"},
                    {"reply", {{"body", {{"success", true}, {"data", {{"api_key", ""}}}}}}}});
    setup->overlay = chat::OverlayView::SignIn;
    ui.mount(testing::host(SignInPage, setup));
    ui.set_value(ui.find(by_attr("id", "signin-email")), "dev@example.com");
    ui.set_value(ui.find(by_attr("id", "signin-password")), "password");
    ui.click(by_class("primary"));
    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("settings-msg")); }));
    EXPECT_EQ(ui.find(by_class("settings-msg")).text(), "Authentication failed");
    EXPECT_FALSE(setup->app->backend_api_key.peek());
    EXPECT_FALSE(ui.find(by_class("primary")).attr("disabled").has_value());
}

}  // namespace
}  // namespace telmor::pages
