// The onboarding gate against the dev agent: its steps, its checks and its save.
#include <gtest/gtest.h>

#include "pages/onboarding/onboarding_gate.hpp"
#include "pages/page_fixture.hpp"
#include "support/agent_test.hpp"

namespace telmor::pages {
namespace {

using namespace ui::testing;
using testing::PageSetup;

// Mounts the onboarding gate with the local client and an account key set, and unmounts and drains
// after each test so no task outlives the fixture.
class OnboardingTest : public test::AgentTest {
  protected:
    void SetUpWithAgent() override {
        setup->client = api::AgentClient::local();
        setup->account_key = "acct_x";
        ui.mount(testing::host(OnboardingGate, setup));
    }
    void TearDown() override { ui.unmount_and_drain(); }

    // Sets the input's value before the click, so the primary button acts on the typed text.
    void continue_with(const std::string& text) {
        ui.set_value(ui.find(by_class("onboarding-input")), text);
        ui.click(by_class("onboarding-primary-btn"));
    }
    void choose(const std::string& label) {
        ui.click(ui.find(by_text(label)));  // the chip's label; the click bubbles to the chip
    }
    // Returns an empty string when no error line is shown, so a check of "" means the error is
    // gone.
    std::string error() {
        auto line = ui.find_optional(by_class("onboarding-error"));
        return line ? line->text() : "";
    }

    TestUi ui;
    std::shared_ptr<PageSetup> setup = std::make_shared<PageSetup>();
};

TEST_F(OnboardingTest, ChecksEachStepAndStoresTrimmedAnswersInChoiceOrder) {
    const auto name_input = ui.find(by_class("onboarding-input"));
    // An input made only of ordinary and non-breaking spaces counts as blank.
    continue_with(" \u00A0 ");
    EXPECT_EQ(error(), "Please enter your name");
    // The error line above the input leaves the input its element (the focus stays put).
    EXPECT_TRUE(name_input.exists());
    // The same id shows the input element was kept rather than replaced.
    EXPECT_EQ(ui.find(by_class("onboarding-input")).id(), name_input.id());
    continue_with(" Dana ");
    EXPECT_EQ(ui.find(by_class("onboarding-title")).text(), "Your email");
    EXPECT_EQ(error(), "");
    // After the name step, one step marker carries the done class.
    EXPECT_EQ(ui.count(by_class("done")), 1u);

    continue_with("dana@example");
    EXPECT_EQ(error(), "Please enter a valid email");
    continue_with(" dana@example.com\u2003");
    EXPECT_EQ(ui.find(by_class("onboarding-title")).text(), "What do you do?");
    // The role step uses the wide card.
    EXPECT_TRUE(ui.find(by_class("onboarding-card")).has_class("wide"));

    ui.click(by_class("onboarding-primary-btn"));
    EXPECT_EQ(error(), "Please select at least one role");
    // The roles are chosen Ops first and then Developer; the saved list keeps that order (ops,
    // developer).
    choose("Ops / DevOps");
    choose("Developer");
    EXPECT_EQ(error(), "Please select at least one role");  // choosing does not clear it
    EXPECT_EQ(ui.count(by_class("selected")), 2u);

    // Two clicks before a re-render: one save.
    const auto start = ui.find(by_class("onboarding-primary-btn")).id();
    // Both clicks are delivered straight to the host with no settle between them, so the second
    // finds the same button before any re-render.
    ui.host().deliver(ui::DomEvent{start, "click"});
    ui.host().deliver(ui::DomEvent{start, "click"});
    ASSERT_TRUE(ui.run_until([&] { return setup->app->onboarding_completed.peek(); }));
    // Exactly one update is recorded, and it holds the trimmed name and email.
    EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update"),
              (std::vector<Json>{{{"display_name", "Dana"},
                                  {"email", "dana@example.com"},
                                  {"roles", {"ops", "developer"}},
                                  {"onboarding_completed", true}}}));
    // The roles count at once: the shell offers the developer modes without a restart.
    EXPECT_EQ(setup->app->roles.peek(), (std::vector<std::string>{"ops", "developer"}));
    EXPECT_TRUE(setup->app->has_dev_role());
}

// Sets the dev agent to refuse the preferences update before any step runs.
TEST_F(OnboardingTest, ARefusedSaveKeepsTheChoiceAndShowsTheError) {
    agent->control(
        "POST", "/control/replies",
        {{"action", "user.preferences.update"}, {"reply", {{"body", {{"success", false}}}}}});
    continue_with("Dana");
    continue_with("d@x.y");
    choose("Designer");
    ui.click(by_class("onboarding-primary-btn"));
    ASSERT_TRUE(ui.run_until([&] { return error() == "Failed to save"; }));
    // On a refused save the completion flag and roles stay unset, the one chosen role stays
    // selected, and the button's label returns to Get Started.
    EXPECT_FALSE(setup->app->onboarding_completed.peek());
    EXPECT_TRUE(setup->app->roles.peek().empty());
    EXPECT_EQ(ui.count(by_class("selected")), 1u);
    EXPECT_EQ(ui.find(by_class("onboarding-primary-btn")).text(), "Get Started");
}

}  // namespace
}  // namespace telmor::pages
