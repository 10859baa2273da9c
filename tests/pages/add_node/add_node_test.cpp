// The add-node page against the dev agent's account backend: a code, the pair command, the
// verification, and the answers that send the wizard back.
#include <gtest/gtest.h>

#include "pages/add_node/add_node_page.hpp"
#include "pages/add_node/commands.hpp"
#include "pages/add_node/wizard.hpp"
#include "pages/page_fixture.hpp"
#include "support/agent_test.hpp"

namespace telmor::pages {
namespace {

using namespace ui::testing;
using testing::PageSetup;

// Beyond a request's own bound, for the loop to deliver its outcome.
constexpr std::chrono::seconds kSlack{2};

// The page's hooks and tasks, rendered inline so that they live in this scope and a test can
// wait for its tasks.
ui::ScopeHandle page_scope;
ui::Element ObservedAddNodePage() {
    page_scope = ui::this_scope();
    return AddNodePage();
}

class AddNodeTest : public test::AgentTest {
  protected:
    AddNodeTest() : AgentTest({"--backend-port", "0"}) {}
    void SetUpWithAgent() override {
        backend_url = "http://127.0.0.1:" + std::to_string(*agent->backend_port());
        setup->client = api::AgentClient::local();
        setup->overlay = chat::OverlayView::AddNode;
        Json credentials{{"email", "dev@example.com"}, {"password", "password"}};
        auto login = test::run_task(
            ui.loop(),
            setup->client.backend_action(backend_url, std::nullopt, "users.login", credentials));
        ASSERT_TRUE(login && *login && login->value().success);
        setup->account_key = login->value().data->at("api_key").get<std::string>();
    }
    void TearDown() override { ui.unmount_and_drain(); }

    // Mounts the page and waits until its health ask has finished, so the page knows the backend
    // URL: the agent having received the ask is not enough, since a Next clicked before its
    // answer arrives shows "Backend URL not available" (see the last test).
    void mount() {
        ui.mount(testing::host(ObservedAddNodePage, setup));
        ASSERT_TRUE(ui.run_until(
            [&] {
                const auto* scope = page_scope.get();
                return scope != nullptr && scope->running_tasks() == 0;
            },
            setup->client.timings.exchange + kSlack));
        ui.settle();
    }

    // Runs the loop until `done` holds after a request to the account backend; the page gives up
    // on the backend by itself after the request's own bound.
    bool until_backend_answered(const std::function<bool()>& done) {
        ui.settle();
        return ui.run_until(done, setup->client.timings.backend_request + kSlack);
    }
    bool code_answered() {
        return until_backend_answered([&] { return !ui.exists(by_class("add-node-generating")); });
    }

    std::string backend_url;
    TestUi ui;
    std::shared_ptr<PageSetup> setup = std::make_shared<PageSetup>();
};

TEST_F(AddNodeTest, PairsWithACodeAndFinishesWithTheNodeName) {
    mount();
    EXPECT_EQ(ui.find(by_class("active")).text(), "1Install");
    const auto next = ui.find(by_class("add-node-next-btn")).id();
    ui.host().deliver(ui::DomEvent{next, "click"});
    ui.host().deliver(ui::DomEvent{next, "click"});
    ASSERT_TRUE(code_answered());
    ASSERT_TRUE(ui.exists(by_class("add-node-code-value"))) << ui.html();
    EXPECT_EQ(testing::recorded_params(*agent, "node.pair.initiate", test::received_by("backend")),
              (std::vector<Json>{{{"client_id", "desktop"}}}));
    EXPECT_EQ(testing::recorded_bearers(*agent, "node.pair.initiate", "backend"),
              (std::vector<std::string>{"Bearer " + *setup->account_key}));
    const auto code = ui.find(by_class("add-node-code-value")).text();
    const auto command = "telmor node pair --code " + code + " --backend-url " + backend_url;
    EXPECT_EQ(ui.find(by_class("add-node-instruction")).find(by_tag("code")).text(), command);

    ui.host().on_script(
        [](const std::string&) { return ui::ScriptResult::success(Json(nullptr)); });
    ui.click(ui.find(by_class("add-node-instruction")).find(by_class("add-node-copy-btn")));
    ASSERT_FALSE(ui.host().scripts().empty());
    EXPECT_EQ(ui.host().scripts().back(), add_node::clipboard_script(command));

    // Held, so the pending checks are there to see however fast the backend answers.
    agent->control(
        "POST", "/control/replies",
        {{"action", "node.pair.verify"}, {"listener", "backend"}, {"reply", {{"hold", "verify"}}}});
    ui.click(by_text("Verify Connection \u2192"));
    EXPECT_EQ(ui.count(by_class("pending")), 2u);
    agent->control("POST", "/control/release", Json{{"hold", "verify"}});
    ASSERT_TRUE(until_backend_answered([&] { return ui.exists(by_class("add-node-success")); }))
        << ui.html();
    // The dev backend names paired nodes "dev-node-<n>".
    const auto done = ui.find_all(by_class("add-node-desc"))[0].text();
    EXPECT_TRUE(done.starts_with("Node \"dev-node-") &&
                done.ends_with("\" has been paired and is ready to use."))
        << done;
    EXPECT_EQ(ui.count(by_class("complete")), 3u);
    EXPECT_EQ(ui.find(by_class("active")).text(), "4Done");
    ui.click(by_class("add-node-done-btn"));
    EXPECT_TRUE(ui.exists(by_class("overlay-closed")));
}

TEST_F(AddNodeTest, ARefusedVerificationGoesBackToPairWithItsError) {
    agent->control("POST", "/control/replies",
                   {{"action", "node.pair.verify"},
                    {"listener", "backend"},
                    {"reply", {{"status", 404}, {"body", {{"success", false}}}}}});
    mount();
    ui.click(by_class("add-node-next-btn"));
    ASSERT_TRUE(code_answered());
    ASSERT_TRUE(ui.exists(by_class("add-node-code-value"))) << ui.html();
    ui.click(by_text("Verify Connection \u2192"));
    ASSERT_TRUE(until_backend_answered([&] { return ui.exists(by_class("settings-msg")); }));
    EXPECT_EQ(ui.find(by_class("settings-msg")).text(), "Verification failed");
    EXPECT_TRUE(ui.exists(by_class("add-node-code-value")));
    ui.click(by_text("\u2190 Back"));
    EXPECT_TRUE(ui.exists(by_class("add-node-next-btn")));
}

// Next clicked while the health answer is still on its way: the page goes by what it knows at
// the click, and the late answer does not start a request behind the shown error.
TEST_F(AddNodeTest, NextBeforeTheHealthAnswerAsksForNoCode) {
    agent->control("POST", "/control/replies",
                   {{"path", "/health"}, {"listener", "agent"}, {"reply", {{"hold", "health"}}}});
    ui.mount(testing::host(ObservedAddNodePage, setup));
    // The agent's state changes without waking the loop: poll it while the loop turns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!agent->control("GET", "/control/held")["held"].contains("health")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the health ask never arrived";
        ui.loop().run_for(std::chrono::milliseconds(5));
    }
    ui.click(by_class("add-node-next-btn"));
    EXPECT_EQ(ui.find(by_class("settings-msg")).text(), add_node::kNoBackendUrl);

    agent->control("POST", "/control/release", Json{{"hold", "health"}});
    ASSERT_TRUE(ui.run_until([&] { return page_scope.get()->running_tasks() == 0; },
                             setup->client.timings.exchange + kSlack));
    ui.settle();
    EXPECT_EQ(ui.find(by_class("settings-msg")).text(), add_node::kNoBackendUrl);
    EXPECT_FALSE(ui.exists(by_class("add-node-code-value")));
    EXPECT_FALSE(ui.exists(by_text("\u2190 Back")));
    EXPECT_TRUE(testing::recorded_params(*agent, "node.pair.initiate", test::received_by("backend"))
                    .empty());
}

}  // namespace
}  // namespace telmor::pages
