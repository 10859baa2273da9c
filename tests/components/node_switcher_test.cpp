// The node switcher against the dev agent: the node list, probes of a live and a dead node,
// switching, renaming and removal.
#include "components/node_switcher/node_switcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell_fixture.hpp"
#include "support/agent_test.hpp"
#include "ui/double_click.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;
using testing::ShellSetup;

class NodeSwitcherTest : public test::AgentTest {
  protected:
    NodeSwitcherTest() : AgentTest({"--port", "0"}) {}
    void SetUpWithAgent() override {
        live_endpoint = "http://127.0.0.1:" + std::to_string(*agent->port());
        // Two usable nodes and one entry without a name, which is left out.
        nodes = Json::array({
            {{"id", "n-live"},
             {"name", "live"},
             {"status", "online"},
             {"endpoint", live_endpoint},
             {"api_key", "k1"},
             {"telmor_version", "1.2.3"},
             {"os", "linux"},
             {"latency_ms", 42}},
            {{"id", "n-dead"},
             {"name", "dead"},
             {"status", "degraded"},
             {"endpoint", "http://127.0.0.1:9"}},
            {{"id", "n-bad"}},
        });
        agent->control(
            "POST", "/control/replies",
            {{"action", "node.list"},
             {"reply",
              {{"body", {{"success", true}, {"data", {{"nodes", nodes}}}}}, {"persist", true}}}});
    }
    void TearDown() override { ui.unmount_and_drain(); }

    void mount() {
        setup = std::make_shared<ShellSetup>();
        setup->client = api::AgentClient::local();
        ui.mount(testing::host(NodeSwitcher, setup));
        ASSERT_TRUE(ui.run_until([&] { return !ui.exists(by_class("node-popover")) && opened(); }));
    }

    // Opens the popover once the list has arrived.
    bool opened() {
        ui.click(by_class("node-badge"));
        if (ui.count(by_class("node-item")) == 3)
            return true;
        ui.click(by_class("node-badge"));
        return false;
    }

    NodeView row(const std::string& name) {
        for (auto& item : ui.find_all(by_class("node-item"))) {
            auto names = item.find_all(by_class("node-name"));  // a renaming row has none
            if (names.size() == 1 && names[0].text() == name)
                return item;
        }
        ADD_FAILURE() << "no row " << name;
        return ui.find(by_class("node-item"));
    }

    Json nodes;
    std::string live_endpoint;
    TestUi ui;
    std::shared_ptr<ShellSetup> setup;
};

TEST_F(NodeSwitcherTest, ListsNodesAndProbesALiveAndADeadNode) {
    mount();
    EXPECT_EQ(ui.find(by_class("node-badge")).text(), "Local▴");
    EXPECT_TRUE(row("Local").has_class("active"));
    EXPECT_EQ(row("live").find(by_class("status-dot")).attr("class"), "status-dot green");
    EXPECT_EQ(row("dead").find(by_class("status-dot")).attr("class"), "status-dot yellow");
    // The Local row shows the connected agent's version and system from its health data.
    ASSERT_TRUE(
        ui.run_until([&] { return row("Local").find(by_class("node-detail")).text() != ""; }));
    EXPECT_TRUE(row("Local").find(by_class("node-detail")).text().starts_with("v0.1.0-nightly"));

    ASSERT_TRUE(ui.run_until(
        [&] {
            return row("dead").find(by_class("node-detail")).text() == "✖" &&
                   !row("live").find(by_class("node-detail")).text().starts_with("…");
        },
        std::chrono::seconds(20)))
        << ui.find(by_class("node-popover-list")).inner_html();
    const auto live = row("live").find(by_class("node-detail")).text();
    EXPECT_TRUE(live.find("ms · v1.2.3 · Linux") != std::string::npos) << live;
    EXPECT_NE(live, "42ms · v1.2.3 · Linux") << "the probe's figure replaces the reported one";
}

// The popover opened before the list arrived: the probe starts when the list lands.
TEST_F(NodeSwitcherTest, ProbesWhenTheListArrivesAfterThePopoverOpened) {
    agent->control("DELETE", "/control/replies");
    agent->control(
        "POST", "/control/replies",
        {{"action", "node.list"},
         {"reply",
          {{"body", {{"success", true}, {"data", {{"nodes", nodes}}}}}, {"hold", "list"}}}});
    setup = std::make_shared<ShellSetup>();
    setup->client = api::AgentClient::local();
    ui.mount(testing::host(NodeSwitcher, setup));
    ASSERT_TRUE(ui.run_until(
        [&] { return agent->control("GET", "/control/held")["held"].value("list", 0) == 1; }));
    ui.click(by_class("node-badge"));
    EXPECT_EQ(ui.count(by_class("node-item")), 1);  // Local only
    agent->control("POST", "/control/release", Json{{"hold", "list"}});
    ASSERT_TRUE(ui.run_until([&] { return ui.count(by_class("node-item")) == 3; }));
    ASSERT_TRUE(
        ui.run_until([&] { return row("dead").find(by_class("node-detail")).text() == "✖"; },
                     std::chrono::seconds(20)))
        << ui.find(by_class("node-popover-list")).inner_html();
}

TEST_F(NodeSwitcherTest, SwitchingPointsTheClientAtTheNodeAndBack) {
    mount();
    ui.click(row("live"));
    // The click waits to see whether it is the first of a double-click.
    EXPECT_TRUE(ui.exists(by_class("node-popover")));
    EXPECT_EQ(setup->app->node_name.peek(), "Local");
    ASSERT_TRUE(ui.run_until([&] { return !ui.exists(by_class("node-popover")); }));
    EXPECT_EQ(ui.find(by_class("node-badge")).text(), "live▴");
    auto client = setup->app->client.peek();
    EXPECT_EQ(client.base_url, live_endpoint);
    EXPECT_EQ(client.api_key, "k1");
    EXPECT_FALSE(client.socket);

    // A click on the node in use closes the popover and keeps the connection.
    const auto client_writes = setup->app->client.writes();
    ASSERT_TRUE(ui.run_until([&] { return opened(); }));
    ui.click(row("live"));
    ASSERT_TRUE(ui.run_until([&] { return !ui.exists(by_class("node-popover")); }));
    EXPECT_EQ(setup->app->client.writes(), client_writes);
    EXPECT_EQ(setup->app->node_name.peek(), "live");

    ASSERT_TRUE(ui.run_until([&] { return opened(); }));
    EXPECT_EQ(row("Local").find(by_class("status-dot")).attr("class"), "status-dot grey");
    ui.click(row("Local"));  // no name to edit: at once
    EXPECT_FALSE(ui.exists(by_class("node-popover")));
    EXPECT_EQ(setup->app->client.peek().socket, agent->socket_path());
    EXPECT_EQ(setup->app->node_name.peek(), "Local");
}

TEST_F(NodeSwitcherTest, ADoubleClickOnANameRenamesWithoutSwitching) {
    mount();
    // The page's sequence of a double-click: two clicks, the second with its double-click.
    auto name = row("live").find(by_class("node-name"));
    ui.click(name);
    ui.click(name);
    ui.dispatch(name, "dblclick");
    ASSERT_TRUE(ui.exists(by_class("node-rename-input")));
    const auto client_writes = setup->app->client.writes();
    // Well past the interval: the switch the clicks began was dropped.
    ui.loop().run_for(ui::double_click_interval() * 3);
    EXPECT_TRUE(ui.exists(by_class("node-popover")));
    EXPECT_TRUE(ui.exists(by_class("node-rename-input")));
    EXPECT_EQ(setup->app->node_name.peek(), "Local");
    EXPECT_EQ(setup->app->client.writes(), client_writes);

    // A click waiting out the interval is dropped when the popover closes meanwhile.
    ui.press_key(ui.find(by_class("node-rename-input")), KeyPress{.key = "Escape"});
    ui.click(row("dead"));
    ui.click(by_class("node-badge"));
    ui.loop().run_for(ui::double_click_interval() * 3);
    EXPECT_EQ(setup->app->node_name.peek(), "Local");
    EXPECT_EQ(setup->app->client.writes(), client_writes);
}

TEST_F(NodeSwitcherTest, RenameSendsOnEnterAndNothingOnEscapeOrBlankBlur) {
    mount();
    ui.dispatch(row("live").find(by_class("node-name")), "dblclick");
    auto input = ui.find(by_class("node-rename-input"));
    EXPECT_EQ(input.value(), "live");
    EXPECT_TRUE(input.attr("autofocus").has_value());
    ui.click(row("dead"));  // other rows do not switch while renaming
    EXPECT_EQ(setup->app->node_name.peek(), "Local");

    ui.press_key(ui.find(by_class("node-rename-input")), KeyPress{.key = "Escape"});
    EXPECT_FALSE(ui.exists(by_class("node-rename-input")));

    ui.dispatch(row("live").find(by_class("node-name")), "dblclick");
    ui.set_value(ui.find(by_class("node-rename-input")), "   ");
    ui.dispatch(ui.find(by_class("node-rename-input")), "blur");
    EXPECT_FALSE(ui.exists(by_class("node-rename-input")));

    // The field loses the focus after the key that ended the rename, and its blur reaches the
    // host before the row is shown again: only the key counts.
    struct Case {
        const char* row;
        const char* typed;
        const char* key;
    };
    const Case cases[] = {
        {"live", "not sent", "Escape"},
        {"live", "gpu box", "Enter"},
        {"dead", "spare", "Enter"},
    };
    for (const auto& c : cases) {
        ui.dispatch(row(c.row).find(by_class("node-name")), "dblclick");
        auto field = ui.find(by_class("node-rename-input"));
        ui.set_value(field, c.typed);
        ui.host().deliver(ui::DomEvent{field.id(), "keydown", Json{{"key", c.key}}});
        ui.host().deliver(ui::DomEvent{field.id(), "blur"});
        ui.settle();
        EXPECT_FALSE(ui.exists(by_class("node-rename-input"))) << c.key;
    }
    // The renames travel on connections of their own, so they may arrive in either order.
    ASSERT_TRUE(
        ui.run_until([&] { return testing::recorded_params(*agent, "node.rename").size() >= 2; }));
    auto sent = testing::recorded_params(*agent, "node.rename");
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<Json>{Json::parse(R"({"id":"n-dead","name":"spare"})"),
                                       Json::parse(R"({"id":"n-live","name":"gpu box"})")}));
}

TEST_F(NodeSwitcherTest, RemovingTheCurrentNodeFallsBackToLocalAndAsksTheOldAgent) {
    mount();
    ui.click(row("live"));
    ASSERT_TRUE(ui.run_until([&] { return setup->app->node_name.peek() == "live"; }));
    ui.settle();  // the switch's own render (the popover closing) before the badge is clicked
    ASSERT_TRUE(ui.run_until([&] { return opened(); })) << ui.html();

    ui.click(row("live").find(by_class("node-remove-btn")));
    EXPECT_EQ(row("live").find(by_class("node-remove-btn")).text(), "Remove?");
    EXPECT_EQ(setup->app->node_name.peek(), "live");  // the × does not switch
    ui.click(row("live").find(by_class("confirm")));
    EXPECT_TRUE(ui.exists(by_class("node-popover")));
    EXPECT_EQ(ui.find(by_class("node-badge")).text(), "Local▴");
    EXPECT_EQ(setup->app->client.peek().socket, agent->socket_path());

    // The request went to the removed node's own agent: over TCP, not the local socket.
    ASSERT_TRUE(ui.run_until([&] {
        return !testing::recorded_params(*agent, "node.delete", test::sent_over("tcp")).empty();
    }));
    EXPECT_EQ(testing::recorded_params(*agent, "node.delete", test::sent_over("tcp"))[0],
              Json::parse(R"({"id":"n-live"})"));
    EXPECT_TRUE(testing::recorded_params(*agent, "node.delete", test::sent_over("unix")).empty());
}

TEST_F(NodeSwitcherTest, AddNodeOpensThePairingPage) {
    mount();
    ui.click(by_class("node-add-btn"));
    EXPECT_FALSE(ui.exists(by_class("node-popover")));
    EXPECT_EQ(setup->app->overlay.peek(), chat::OverlayView::AddNode);
}

}  // namespace
}  // namespace telmor::components
