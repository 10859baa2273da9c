// The status bar against the dev agent: its poll, the services popover, the branch switcher,
// and the poll of a replaced client.
#include "components/status_bar/status_bar.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/runtime/test_ui_loop.hpp"
#include "components/status_bar/service_entry.hpp"
#include "components/status_bar/status_poll.hpp"
#include "shell_fixture.hpp"
#include "support/agent_test.hpp"
#include "support/raw_server.hpp"
#include "support/temp_dir.hpp"
#include "ui/root.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;
using testing::ShellSetup;

// Every mount gets a StatusBar with no update known. The banner signal is static, so it outlives
// any one render. The tests read the version line back as "nightly v1.0.0-nightly.abc (just now)",
// with "abc" as its title, so changing these strings changes those expectations.
ui::Element BarUnderTest() {
    static ui::Signal<bool> banner;  // not shown in these tests
    return ui::component(StatusBar, StatusBarProps{false, "", banner, "nightly",
                                                   "1.0.0-nightly.abc", "abc", "just now"});
}

// A bar that knows of an update, beside a mark of whether the banner would be shown.
ui::Element BarWithUpdate() {
    // The banner flag is a signal of this render's own scope. When the bar sets it, this div
    // renders again and adds or drops the "banner-shown" marker that the update test looks for.
    auto banner = ui::use_signal(false);
    return ui::div()
        .child(banner.read() ? ui::div().cls("banner-shown") : ui::nothing())
        .child(ui::component(StatusBar, StatusBarProps{true, "1.1.0", banner, "nightly",
                                                       "1.0.0-nightly.abc", "abc", "just now"}));
}

// Each test talks to a dev agent started with "--port 0". The test of a replaced client reads the
// agent's actual TCP port back through agent->port().
class StatusBarTest : public test::AgentTest {
  protected:
    StatusBarTest() : AgentTest({"--port", "0"}) {}

    // Unmounting and draining here ends the bar's poll and request tasks inside the test's own
    // teardown, so none is left running on the loop afterwards.
    void TearDown() override { ui.unmount_and_drain(); }

    // Each call makes a fresh ShellSetup and keeps it in the fixture, so a test can read the
    // panel's tabs and set app signals such as project_path or client after mounting. The default
    // role "developer" is what makes the branch trigger appear.
    void mount(api::AgentClient client, std::vector<std::string> roles = {"developer"},
               ui::Element (*bar)() = BarUnderTest) {
        setup = std::make_shared<ShellSetup>();
        setup->client = std::move(client);
        setup->roles = std::move(roles);
        ui.mount(testing::host(bar, setup));
    }

    // Polling is asynchronous, so the loop runs until the query matches. It returns false when the
    // limit passes, and callers assert on that.
    bool wait_for(const Query& query, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return ui.run_until([&] { return ui.exists(query); }, limit);
    }

    TestUi ui;
    std::shared_ptr<ShellSetup> setup;
};

TEST_F(StatusBarTest, ShowsTheAgentsServicesBranchAndBuild) {
    mount(api::AgentClient::local());
    // Three services are configured and two are running: the summary counts only the running ones.
    ASSERT_TRUE(wait_for(by_text("2 services")));
    ASSERT_TRUE(wait_for(by_class("sb-branch-trigger")));
    EXPECT_EQ(ui.find(by_class("sb-branch-trigger")).text(), "⎇main▴");
    EXPECT_EQ(ui.find(by_class("statusbar-version")).text(),
              "nightly v1.0.0-nightly.abc (just now)");
    EXPECT_EQ(ui.find(by_class("statusbar-version")).attr("title"), "abc");
    // The dev agent reports sync active (no backend known: inactive) and no failures.
    EXPECT_FALSE(ui.exists(by_class("update-dot")));

    // The popover lists all three configured services. The stopped one has one Start, and each
    // running one has a Stop and a Restart, which gives the counts 1, 2 and 2.
    ui.click(by_text("2 services"));
    EXPECT_EQ(ui.find(by_class("svc-popover-count")).text(), "3 configured");
    EXPECT_EQ(ui.count(by_class("svc-popover-item")), 3u);
    EXPECT_EQ(ui.count(by_class("start")), 1u);
    EXPECT_EQ(ui.count(by_class("stop")), 2u);
    EXPECT_EQ(ui.count(by_class("restart")), 2u);
    std::vector<std::string> details;
    for (const auto& node : ui.find_all(by_class("svc-detail")))
        details.push_back(node.text());
    ASSERT_EQ(details.size(), 3u);
    // The text before " · up " is the port, so a service without one starts with the separator
    // itself.
    EXPECT_TRUE(details[0].starts_with(" · up ")) << details[0];  // no port
    EXPECT_TRUE(details[1].starts_with(":3000 · up ")) << details[1];
    EXPECT_EQ(details[2], "stopped");
}

TEST_F(StatusBarTest, ARowOpensItsLogTabOnceAndAButtonDoesNot) {
    mount(api::AgentClient::local());
    ASSERT_TRUE(wait_for(by_text("2 services")));
    // The row is clicked twice, reopening the popover each time. A row click closes the popover,
    // and the second open of the same log tab reuses it, so one tab remains.
    for (int i = 0; i < 2; ++i) {
        ui.click(by_text("2 services"));
        ui.click(by_text("web"));
        EXPECT_FALSE(ui.exists(by_class("svc-popover")));
    }
    const auto& tabs = setup->panel->tabs.peek();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].id, "svc-logs-web");
    EXPECT_EQ(tabs[0].title, "web logs");
    EXPECT_EQ(setup->panel->active_tab.peek(), "svc-logs-web");
    EXPECT_TRUE(setup->panel->open.peek());

    // The panel is closed first, so the later check that a button click leaves it closed has
    // something to show.
    setup->panel->open.set(false);
    ui.settle();
    ui.click(by_text("2 services"));
    // Hold the answer back until the disabled button has been seen.
    agent->control("POST", "/control/replies",
                   Json{{"action", "service.start"}, {"reply", Json{{"hold", "start"}}}});
    // The held reply keeps the request pending, so the Start button can be seen disabled while it
    // waits. Once the hold is released, the loop runs until the button is enabled again.
    ui.click(by_class("start"));  // worker's Start
    EXPECT_TRUE(ui.exists(by_class("svc-popover")));
    EXPECT_FALSE(setup->panel->open.peek());
    EXPECT_TRUE(ui.find(by_class("start")).attr("disabled").has_value());
    agent->control("POST", "/control/release", Json{{"hold", "start"}});
    ASSERT_TRUE(ui.run_until([&] { return !ui.find(by_class("start")).attr("disabled"); }));
    auto sent = testing::recorded_params(*agent, "service.start");
    ASSERT_EQ(sent.size(), 1u);
    // Start is the stopped service's only button, so the name sent identifies that service as
    // "worker".
    EXPECT_EQ(sent[0], Json::parse(R"({"name":"worker"})"));
    // The next poll pass shows the started service.
    EXPECT_TRUE(wait_for(by_text("3 services")));
}

TEST_F(StatusBarTest, BranchSwitcherChecksOutAndShowsTheNewBranch) {
    mount(api::AgentClient::local());
    ASSERT_TRUE(wait_for(by_class("sb-branch-trigger")));
    ui.click(by_class("sb-branch-trigger"));
    ASSERT_TRUE(wait_for(by_class("sb-branch-popover")));
    EXPECT_EQ(ui.find(by_class("sb-branch-current")).text(), "✓main");

    // Clicking the branch already checked out sends no git.checkout at all.
    ui.click(by_class("sb-branch-current"));  // the current branch: nothing happens
    EXPECT_TRUE(testing::recorded_params(*agent, "git.checkout").empty());

    ui.click(by_text("feature/greeting"));
    // "Switching..." shows while the checkout request is in flight. The popover closes only after
    // it completes.
    EXPECT_TRUE(ui.exists(by_text("Switching...")));
    ASSERT_TRUE(ui.run_until([&] { return !ui.exists(by_class("sb-branch-popover")); }));
    EXPECT_EQ(ui.find(by_class("sb-branch-trigger")).text(), "⎇feature/greeting▴");
    // With no checkout path set in this test, the params carry the branch alone. The next test
    // adds a cwd.
    EXPECT_EQ(testing::recorded_params(*agent, "git.checkout"),
              std::vector<Json>{Json::parse(R"({"branch":"feature/greeting"})")});
}

TEST_F(StatusBarTest, TheBranchShownAndSwitchedIsThatOfTheCheckoutInView) {
    // A second checkout of the demo repository, on a branch of its own, is the one in view.
    const auto workspace = agent->info()["workspace"].get<std::string>();
    const auto second = workspace + "/wt-side";
    // std::system returns the command's exit status, and 0 means git succeeded. Output is
    // discarded.
    auto git = [](const std::string& args) {
        return std::system(("git " + args + " >/dev/null 2>&1").c_str());
    };
    // The worktree gets its own new branch "side", so the bar can only show "side" if it asks in
    // that checkout.
    ASSERT_EQ(git("-C " + workspace + " worktree add -q -b side " + second), 0);
    mount(api::AgentClient::local());
    // The limit is 20 seconds because the change is seen only on the poll's next pass, after its
    // pause.
    setup->app->project_path.set(second);
    // The poll's next pass (within its pause) asks in the checkout now in view.
    ASSERT_TRUE(ui.run_until(
        [&] {
            return ui.exists(by_class("sb-branch-trigger")) &&
                   ui.find(by_class("sb-branch-trigger")).text() == "⎇side▴";
        },
        std::chrono::seconds(20)));

    ui.click(by_class("sb-branch-trigger"));
    ASSERT_TRUE(wait_for(by_class("sb-branch-popover")));
    ui.click(by_text("feature/greeting"));
    ASSERT_TRUE(ui.run_until([&] { return !ui.exists(by_class("sb-branch-popover")); }));
    EXPECT_EQ(ui.find(by_class("sb-branch-trigger")).text(), "⎇feature/greeting▴");
    EXPECT_EQ(testing::recorded_params(*agent, "git.checkout"),
              std::vector<Json>{Json({{"branch", "feature/greeting"}, {"cwd", second}})});
    // A single git.branch call is recorded, and it carries the second checkout's cwd.
    EXPECT_EQ(testing::recorded_params(*agent, "git.branch"),
              std::vector<Json>{Json({{"cwd", second}})});
    // The demo's own checkout was not switched.
    EXPECT_EQ(git("-C " + workspace + " symbolic-ref -q --short HEAD | grep -qx main"), 0);
}

TEST_F(StatusBarTest, NoBranchTriggerWithoutTheDeveloperRole) {
    // Roles match exactly: "Developer" with a capital letter does not grant the branch trigger.
    mount(api::AgentClient::local(), {"Developer", "designer"});
    ASSERT_TRUE(wait_for(by_text("2 services")));
    EXPECT_FALSE(ui.exists(by_class("sb-branch-trigger")));
    // Without the trigger, the left side holds three children.
    EXPECT_EQ(ui.find(by_class("statusbar-left")).children().size(), 3u);
}

TEST_F(StatusBarTest, WithAnUpdateOnlyTheVersionAndTheDotToggleTheBanner) {
    // No wait is needed, because the update dot and its title come from the props passed at mount,
    // not from the poll.
    mount(api::AgentClient::local(), {"developer"}, BarWithUpdate);
    EXPECT_EQ(ui.find(by_class("update-dot")).attr("title"), "v1.1.0 available — click to update");
    const auto shown = [&] { return ui.exists(by_class("banner-shown")); };

    // The version and the dot both toggle the banner: the first click shows it and the second
    // hides it.
    ui.click(by_class("statusbar-version"));
    EXPECT_TRUE(shown());
    ui.click(by_class("update-dot"));
    EXPECT_FALSE(shown());

    // The environment switcher, its overlay and its rows do their own work only.
    ui.click(ui.find(by_class("backend-env-switcher")).find(by_class("status-item")));
    ASSERT_TRUE(ui.exists(by_class("env-popover")));
    EXPECT_FALSE(shown());
    // Clicking the overlay closes the environment popover. Clicking its title keeps the popover
    // open.
    ui.click(ui.find(by_class("backend-env-switcher")).find(by_class("sb-overlay")));
    EXPECT_FALSE(ui.exists(by_class("env-popover")));
    EXPECT_FALSE(shown());
    ui.click(ui.find(by_class("backend-env-switcher")).find(by_class("status-item")));
    ui.click(by_class("env-popover-title"));
    EXPECT_TRUE(ui.exists(by_class("env-popover")));
    EXPECT_FALSE(shown());
    // The "prod" row sets backend_env to "production" and closes the popover, while the banner
    // stays hidden.
    ui.click(by_text("prod"));
    EXPECT_EQ(setup->app->backend_env.peek(), "production");
    EXPECT_FALSE(ui.exists(by_class("env-popover")));
    EXPECT_FALSE(shown());
}

TEST_F(StatusBarTest, TheLoopOfAReplacedClientStops) {
    // The remote client needs the TCP port, so the test stops if the agent has none.
    ASSERT_TRUE(agent->port());
    mount(api::AgentClient::remote("http://127.0.0.1:" + std::to_string(*agent->port()), {}));
    ASSERT_TRUE(ui.run_until(
        [&] {
            // One status request over TCP shows that the remote client's loop has run a pass.
            return testing::recorded_params(*agent, "service.status", test::sent_over("tcp"))
                       .size() == 1;
        },
        std::chrono::seconds(10)));

    // Replacing the client with a local one should stop the old loop. Settling lets the change
    // reach the bar before counting begins.
    setup->app->client.set(api::AgentClient::local());
    ui.settle();
    // Two passes of the new client span the old client's pause; the old one made no second.
    ASSERT_TRUE(ui.run_until(
        [&] {
            return testing::recorded_params(*agent, "service.status", test::sent_over("unix"))
                       .size() >= 2;
        },
        std::chrono::seconds(15)));
    // The TCP count staying at 1 while the Unix socket saw two passes shows that the old loop made
    // no second request.
    EXPECT_EQ(testing::recorded_params(*agent, "service.status", test::sent_over("tcp")).size(),
              1u);
}

// One poll pass over what the bar showed last (two running services, a branch, a healthy sync):
// an answer without data keeps it, an agent that does not answer at all leaves nothing of it
// shown as running or healthy.
TEST(StatusPollTest, WhatAPassLeavesShown) {
    // Each case holds the agent's reply and what the bar should show after one pass, field by
    // field.
    struct Case {
        const char* name;
        std::optional<std::string> action_reply;  // none: nothing listens on the socket
        std::string summary;
        std::string summary_dot;
        std::string branch;
        std::string sync_dot;
    };
    const Case cases[] = {
        {"answers with data",
         R"({"success":true,"data":{"services":[{"state":"running"}],"branch":"dev"}})",
         "1 service", "status-dot green", "dev", "status-dot green"},
        {"answers without data", R"({"success":false,"error":"busy"})", "2 services",
         "status-dot green", "main", "status-dot green"},
        {"does not answer", std::nullopt, "no services", "status-dot grey", "", "status-dot grey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt::TestUiLoop loop;
        ui::Root root;
        // The starting state is two running "api" services, branch "main" and an active sync. The
        // "answers without data" case expects this state unchanged: "2 services", "main", green
        // dots.
        const Json running = {{"name", "api"}, {"state", "running"}};
        StatusSignals out{root.signal(std::vector<Json>{running, running}),
                          root.signal(std::string("main")),
                          root.signal(std::optional<Json>(Json{{"active", true}}))};
        test::TempDir dir;
        api::AgentClient client;
        // The socket lives in a fresh temp dir. In the "does not answer" case no server is bound
        // there, so every attempt fails to connect.
        client.socket = dir.path() + "/agent.sock";
        // A 1 ms retry base keeps the retries against a missing socket short, well within the
        // 20-second limit.
        client.timings.retry_base = std::chrono::milliseconds(1);
        std::unique_ptr<test::RawHttpServer> agent;
        if (c.action_reply) {
            // /health always reports an active sync. Every other request gets the case's reply, so
            // only the action's answer differs between cases.
            agent = test::RawHttpServer::on_unix(*client.socket, [&](const std::string& request) {
                if (request.starts_with("GET /health"))
                    return test::http_reply(200, R"({"status":"ok","sync":{"active":true}})");
                return test::http_reply(200, *c.action_reply);
            });
        }
        // The pass runs as a task on the test loop, and the flag tells run_until when it has
        // returned.
        bool done = false;
        auto pass = rt::spawn(loop.executor(), [&]() -> rt::Task<void> {
            co_await poll_status_once(client, out, std::nullopt);
            done = true;
        });
        ASSERT_TRUE(loop.run_until([&] { return done; }, std::chrono::seconds(20)));
        // Example: the "answers with data" case reports one running service, which reads "1
        // service" with a green dot, and its branch "dev" replaces "main".
        EXPECT_EQ(services_summary_text(out.services.peek()), c.summary);
        EXPECT_EQ(services_summary_dot_class(out.services.peek()), c.summary_dot);
        EXPECT_EQ(out.branch.peek(), c.branch);
        EXPECT_EQ(sync_dot_class(out.sync.peek()), c.sync_dot);
    }
}

}  // namespace
}  // namespace telmor::components
