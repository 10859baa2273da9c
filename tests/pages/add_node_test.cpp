// The add-node page against the dev agent's account backend: a code, the pair command, the
// verification, and the answers that send the wizard back.
#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "pages/add_node/add_node_page.hpp"
#include "pages/add_node/commands.hpp"

namespace telmor::pages {
namespace {

using namespace ui::testing;
using testing::PageSetup;

class AddNodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // These tests need the dev agent, so they are skipped rather than failed when it is not
        // available.
        if (!test::DevAgent::available())
            GTEST_SKIP() << "node or the dev agent is missing";
        // The agent is created before HOME is set, because HOME points at the agent's own home
        // directory.
        agent = std::make_unique<test::DevAgent>(std::vector<std::string>{"--backend-port", "0"});
        home = std::make_unique<test::ScopedEnv>("HOME", agent->home());
        // The backend was started on port 0, so its actual port is read back here.
        backend_url = "http://127.0.0.1:" + std::to_string(*agent->backend_port());
        setup->client = api::AgentClient::local();
        setup->overlay = chat::OverlayView::AddNode;
        Json credentials{{"email", "dev@example.com"}, {"password", "password"}};
        // The test logs in through the backend's users.login action to get an API key. The page
        // later sends that key as the bearer token.
        auto login = test::run_task(
            ui.loop(),
            setup->client.backend_action(backend_url, std::nullopt, "users.login", credentials));
        // All three layers must hold: the task gave a result, the request succeeded, and the
        // backend reported success.
        ASSERT_TRUE(login && *login && login->value().success);
        setup->account_key = login->value().data->at("api_key").get<std::string>();
    }
    void TearDown() override { testing::unmount_and_drain(ui); }

    // Mounts the page and waits until it knows the backend URL (its health request answered).
    void mount() {
        ui.mount(testing::host(AddNodePage, setup));
        // The wait ends once the agent has logged a request to /health on its "agent" listener.
        // Settling afterwards lets the page render what it learned.
        ASSERT_TRUE(ui.run_until([&] {
            auto requests = agent->control("GET", "/control/requests?listener=agent")["requests"];
            for (const auto& r : requests)
                if (r["target"] == "/health")
                    return true;
            return false;
        }));
        ui.settle();
    }

    std::unique_ptr<test::DevAgent> agent;
    std::unique_ptr<test::ScopedEnv> home;
    std::string backend_url;
    TestUi ui;
    std::shared_ptr<PageSetup> setup = std::make_shared<PageSetup>();
};

TEST_F(AddNodeTest, PairsWithACodeAndFinishesWithTheNodeName) {
    mount();
    EXPECT_EQ(ui.find(by_class("active")).text(), "1Install");
    const auto next = ui.find(by_class("add-node-next-btn")).id();
    // Next is delivered twice by id, yet exactly one pair initiation reaches the backend.
    ui.host().deliver(ui::DomEvent{next, "click"});
    ui.host().deliver(ui::DomEvent{next, "click"});
    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("add-node-code-value")); }));
    EXPECT_EQ(testing::recorded_params(*agent, "node.pair.initiate", "backend"),
              (std::vector<Json>{{{"client_id", "desktop"}}}));
    EXPECT_EQ(testing::recorded_bearers(*agent, "node.pair.initiate", "backend"),
              (std::vector<std::string>{"Bearer " + *setup->account_key}));
    const auto code = ui.find(by_class("add-node-code-value")).text();
    const auto command = "telmor node pair --code " + code + " --backend-url " + backend_url;
    EXPECT_EQ(ui.find(by_class("add-node-instruction")).find(by_tag("code")).text(), command);

    // The script stub reports success, so the copy button can finish, and the last script run must
    // be the clipboard script for the shown command.
    ui.host().on_script(
        [](const std::string&) { return ui::ScriptResult::success(Json(nullptr)); });
    ui.click(ui.find(by_class("add-node-instruction")).find(by_class("add-node-copy-btn")));
    ASSERT_FALSE(ui.host().scripts().empty());
    EXPECT_EQ(ui.host().scripts().back(), add_node::clipboard_script(command));

    ui.click(by_text("Verify Connection \u2192"));
    // Right after Verify, two checks show as pending.
    EXPECT_EQ(ui.count(by_class("pending")), 2u);
    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("add-node-success")); },
                             std::chrono::seconds(20)));
    // The dev backend names paired nodes "dev-node-<n>".
    const auto done = ui.find_all(by_class("add-node-desc"))[0].text();
    EXPECT_TRUE(done.starts_with("Node \"dev-node-") &&
                done.ends_with("\" has been paired and is ready to use."))
        << done;
    // After success, three steps are complete and "4Done" is the active one. The done button
    // closes the overlay.
    EXPECT_EQ(ui.count(by_class("complete")), 3u);
    EXPECT_EQ(ui.find(by_class("active")).text(), "4Done");
    ui.click(by_class("add-node-done-btn"));
    EXPECT_TRUE(ui.exists(by_class("overlay-closed")));
}

TEST_F(AddNodeTest, ARefusedVerificationGoesBackToPairWithItsError) {
    // A 404 reply to node.pair.verify makes verification fail. The page then shows "Verification
    // failed", stays on the pair step with its code, and Back returns to the step with Next.
    agent->control("POST", "/control/replies",
                   {{"action", "node.pair.verify"},
                    {"listener", "backend"},
                    {"reply", {{"status", 404}, {"body", {{"success", false}}}}}});
    mount();
    ui.click(by_class("add-node-next-btn"));
    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("add-node-code-value")); }));
    ui.click(by_text("Verify Connection \u2192"));
    ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("settings-msg")); }));
    EXPECT_EQ(ui.find(by_class("settings-msg")).text(), "Verification failed");
    EXPECT_TRUE(ui.exists(by_class("add-node-code-value")));
    ui.click(by_text("\u2190 Back"));
    EXPECT_TRUE(ui.exists(by_class("add-node-next-btn")));
}

}  // namespace
}  // namespace telmor::pages
