// The agent's restart and the wait for its socket, with the service manager faked on PATH, and
// the relaunch of an installed bundle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent_stand_ins.hpp"
#include "api/local_agent.hpp"
#include "base/runtime/test_ui_loop.hpp"
#include "release_fixture.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "updater/predecessor.hpp"
#include "updater/restart.hpp"

namespace telmor::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own HOME, so the agent socket path lives in a fresh temp dir. home is
// declared before home_env because home_env reads home.path().
class RestartTest : public ::testing::Test {
  protected:
    fs::path socket() const { return fs::path(home.path()) / ".telmor/instances/nightly/socket"; }
    // Only the pause between health checks changes; attempts keep their default, which the tests
    // below observe as five checks.
    RestartOptions options(std::chrono::milliseconds pause = 20ms) const {
        RestartOptions o;
        o.pause = pause;
        return o;
    }
    std::size_t count(const std::string& message) const { return logs.messages(message).size(); }
    // For an agent that is really started: a bound for a loaded machine, ended by the agent.
    RestartOptions options_for_a_started_agent() const {
        RestartOptions o;
        o.pause = 50ms;
        o.attempts = 400;
        return o;
    }

    test::TempDir home;
    test::ScopedEnv home_env{"HOME", home.path()};
    rt::TestUiLoop loop;
    test::LogCapture logs;
};

// The listening socket makes the first health check succeed. The recorded systemctl line confirms
// that the user unit for the nightly channel was the one restarted.
TEST_F(RestartTest, ALiveSocketEndsTheWaitAtTheFirstAttempt) {
    test::FakeSystemctl systemctl(true);
    test::ListeningSocket agent(socket());
    ASSERT_TRUE(agent.ok());
    auto result = test::run_task(loop, restart_agent_service("nightly", options()));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(count("Health check via Unix socket"), 1u);
    EXPECT_EQ(count("Backend healthy after restart"), 1u);
    EXPECT_NE(systemctl.calls().find("--user restart telmor-server-nightly.service"),
              std::string::npos)
        << systemctl.calls();
}

// A regular file at the socket path exists but never accepts a connection. Every attempt is logged
// as unhealthy, yet the restart still reports success.
TEST_F(RestartTest, ASocketFileThatNeverAnswersIsLoggedAndStillSucceeds) {
    test::FakeSystemctl systemctl(true);
    test::write_text(socket(), "not a socket");
    auto result = test::run_task(loop, restart_agent_service("nightly", options()));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(count("Backend not healthy yet"), 5u);
    EXPECT_EQ(count("Backend failed health check after 5 attempts"), 1u);
}

// With no file at all, each of the five attempts logs a miss and the restart fails with this
// error.
TEST_F(RestartTest, NoSocketFileThroughoutTheWaitFails) {
    test::FakeSystemctl systemctl(true);
    auto result = test::run_task(loop, restart_agent_service("nightly", options()));
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), "Server socket file not found after restart");
    EXPECT_EQ(count("No socket file yet"), 5u);
}

// A restarting agent makes its socket anew some time after the signal.
TEST_F(RestartTest, ASocketThatAppearsDuringTheWaitIsFound) {
    // The restart runs as a spawned task so the test can drive the loop itself. The 500 ms pause
    // leaves time to create the socket after the first logged miss, and the next attempt then
    // finds it.
    test::FakeSystemctl systemctl(true);
    std::optional<util::Result<void>> result;
    auto handle = rt::spawn(loop.executor(), [&]() -> rt::Task<void> {
        result.emplace(co_await restart_agent_service("nightly", options(500ms)));
    });
    ASSERT_TRUE(loop.run_until([&] { return count("No socket file yet") > 0; }));
    test::ListeningSocket agent(socket());
    ASSERT_TRUE(agent.ok());
    ASSERT_TRUE(loop.run_until([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->error();
    EXPECT_EQ(count("Backend healthy after restart"), 1u);
}

// Each case reads, in order: whether a unit exists, whether a command exists, the pid answering on
// the socket (nullopt when none answers, 0 when it cannot be named) and this process's pid. A unit
// wins even over an unnamed listener. After that comes a command, then stop-and-start for a named
// foreign pid, and start-only when nothing answers. An unnamed pid or this process's own pid
// leaves NotPossible.
TEST(RestartWayTest, FollowsWhatTheMachineOffers) {
    constexpr pid_t self = 5;
    const struct {
        const char* name;
        RestartFacts facts;
        RestartWay expected;
    } cases[] = {
        {"a unit wins", {true, true, 7, self}, RestartWay::ServiceUnit},
        {"then a command", {false, true, 7, self}, RestartWay::Command},
        {"an agent answers, whoever started it", {false, false, 7, self}, RestartWay::StopAndStart},
        {"no agent answers", {false, false, std::nullopt, self}, RestartWay::StartOnly},
        {"something answers that cannot be named",
         {false, false, 0, self},
         RestartWay::NotPossible},
        {"the socket is this process's own", {false, false, self, self}, RestartWay::NotPossible},
        {"a unit even for an unnamed listener", {true, false, 0, self}, RestartWay::ServiceUnit},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_restart_way(c.facts), c.expected) << c.name;
}

// Each way of restarting, and each way it can fail: a failure is no success, and the old agent
// answering is never taken for the restarted one.
TEST_F(RestartTest, RestartOutcomes) {
    struct Case {
        const char* name;
        bool unit_exists;
        int unit_restart_exit;
        std::string command;
        std::optional<std::string> error;  // none: restarted
    };
    const Case cases[] = {
        {"unit restarted", true, 0, "", std::nullopt},
        {"unit failed", true, 1, "",
         "Installed, but the agent was not restarted: systemctl restart non-zero exit: unit "
         "failed"},
        {"command ran", false, 0, "true", std::nullopt},
        {"command failed", false, 0, "echo no such service >&2; exit 3",
         "Installed, but the agent was not restarted: Agent restart command non-zero exit: no "
         "such service"},
        {"the socket is this process's own, nothing else to restart with", false, 0, "",
         "Installed, but the agent was not restarted: the process answering on its socket could "
         "not be identified, and there is no service unit or restart command for it"},
    };
    // Fresh log capture and fake systemctl per case. This process itself listens on the socket, so
    // any success must come from the unit or the command, and the last case has nothing it may
    // stop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture case_logs;
        test::FakeSystemctl systemctl(c.unit_exists, c.unit_restart_exit);
        test::ListeningSocket agent(socket());  // this test's process: never stopped
        ASSERT_TRUE(agent.ok());
        auto o = options();
        o.fallback_command = c.command;
        auto result = test::run_task(loop, restart_agent_service("nightly", o));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->ok(), !c.error);
        // On failure, "Backend healthy after restart" must not be logged, so the old agent
        // answering is never mistaken for the new one.
        if (c.error && !result->ok()) {
            EXPECT_EQ(result->error(), *c.error);
            EXPECT_FALSE(case_logs.contains("Backend healthy after restart"));
            EXPECT_TRUE(case_logs.contains("Agent not restarted: "));
        } else {
            EXPECT_TRUE(case_logs.contains("Backend healthy after restart"));
        }
        // The fake records a restart call exactly when a unit exists; command cases never reach
        // systemctl restart.
        EXPECT_EQ(systemctl.calls().find("restart") != std::string::npos, c.unit_exists)
            << systemctl.calls();
    }
}

// With no unit and no command, the agent answering on the socket is stopped and the installed
// one started as at start-up, also when an earlier run of the program started the old one (the
// agent outlives the client); the new one is then this program's own agent.
TEST_F(RestartTest, TheAgentAnsweringIsStoppedAndTheInstalledOneStarted) {
    for (const bool started_by_this_run : {true, false}) {
        SCOPED_TRACE(started_by_this_run ? "started by this run" : "started by an earlier run");
        test::TempDir case_home;
        test::ScopedEnv case_home_env("HOME", case_home.path());
        const fs::path case_socket =
            fs::path(case_home.path()) / ".telmor/instances/nightly/socket";
        test::LogCapture case_logs;
        test::FakeSystemctl systemctl(false);
        test::InstalledAgentStandIn installed(case_home.path());
        auto first = api::start_local_agent();
        ASSERT_TRUE(first.ok()) << first.error();
        // Waits until the started agent really owns the socket, so the restart sees a nameable
        // foreign pid to stop.
        ASSERT_TRUE(
            test::eventually([&] { return api::socket_owner(case_socket.string()) == *first; }));
        api::set_own_agent(started_by_this_run ? std::optional<pid_t>(*first) : std::nullopt);
        auto result =
            test::run_task(loop, restart_agent_service("nightly", options_for_a_started_agent()));
        ASSERT_TRUE(result && result->ok()) << (result ? result->error() : "");
        // Each writes its pid just after it listens.
        ASSERT_TRUE(test::eventually([&] { return installed.started().size() == 2; }));
        const auto started = installed.started();
        // A 0 ms wait only checks that the old pid has already exited.
        EXPECT_TRUE(wait_for_exit(*first, 0ms)) << "the old agent still runs";
        EXPECT_EQ(api::socket_owner(case_socket.string()), started[1]);
        EXPECT_EQ(api::own_agent(), started[1]);
        EXPECT_EQ(case_logs.messages("Backend stopped").size(), 1u);
        EXPECT_EQ(case_logs.messages("Backend healthy after restart").size(), 1u);
        // The own-agent pid is process-wide state; clearing it keeps later tests independent.
        api::set_own_agent(std::nullopt);
    }
}

TEST_F(RestartTest, WithNoAgentAnsweringTheInstalledOneIsStarted) {
    test::FakeSystemctl systemctl(false);
    test::InstalledAgentStandIn installed(home.path());
    auto result =
        test::run_task(loop, restart_agent_service("nightly", options_for_a_started_agent()));
    ASSERT_TRUE(result && result->ok()) << (result ? result->error() : "");
    ASSERT_TRUE(test::eventually([&] { return installed.started().size() == 1; }));
    EXPECT_EQ(api::socket_owner(socket().string()), installed.started()[0]);
    EXPECT_EQ(count("Backend stopped"), 0u);
    api::set_own_agent(std::nullopt);
}

// The arguments the relaunched program is started with, as it wrote them down.
std::string relaunched_arguments() {
    // The fake bundle executable records its arguments. Returning "(not started)" on failure turns
    // a missing run into a readable mismatch in the caller's EXPECT_EQ.
    test::TempDir dir;
    const fs::path bundle = fs::path(dir.path()) / "Telmor Nightly.app";
    const fs::path marker = fs::path(dir.path()) / "started";
    const fs::path written = fs::path(dir.path()) / "started.tmp";
    // Written whole, then renamed: the marker never shows a half-written line.
    test::write_text(bundle_executable(bundle),
                     "#!/bin/sh\necho \"$@\" > " + test::sh_quote(written.string()) + " && mv " +
                         test::sh_quote(written.string()) + " " + test::sh_quote(marker.string()) +
                         "\n",
                     true);
    auto started = relaunch(bundle);
    EXPECT_TRUE(started.ok()) << started.error();
    if (!started.ok() || !test::eventually([&] { return fs::exists(marker); }))
        return "(not started)";
    return test::read_text(marker);
}

// The new program is told to wait for this test process's pid. The own-agent flag is added only
// when an own agent is set.
TEST(Relaunch, ReturnsOnceTheNewProgramRunsAndTellsItWhomToWaitFor) {
    const auto wait = "--wait-for-pid=" + std::to_string(::getpid());
    EXPECT_EQ(relaunched_arguments(), wait + "\n");
    // The agent this program started is handed on.
    api::set_own_agent(4242);
    EXPECT_EQ(relaunched_arguments(), wait + " --own-agent-pid=4242\n");
    api::set_own_agent(std::nullopt);
}

// Parsing skips argv[0]. A non-numeric value and pid 1 are not adopted, and each case starts from
// no own agent.
TEST(Relaunch, TheRelaunchedProgramAdoptsTheAgentItIsHanded) {
    const struct {
        std::vector<std::string> args;
        std::optional<pid_t> adopted;
    } cases[] = {
        {{"telmor-client", "--wait-for-pid=10", "--own-agent-pid=4242"}, 4242},
        {{"telmor-client", "--own-agent-pid=x"}, std::nullopt},
        {{"telmor-client", "--own-agent-pid=1"}, std::nullopt},
        {{"telmor-client"}, std::nullopt},
        {{"--own-agent-pid=77"}, std::nullopt},  // the program's own name is never an argument
    };
    for (const auto& c : cases) {
        api::set_own_agent(std::nullopt);
        std::vector<char*> argv;
        for (const auto& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        adopt_own_agent(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(api::own_agent(), c.adopted) << ::testing::PrintToString(c.args);
    }
    api::set_own_agent(std::nullopt);
}

// A bundle with no executable must report failure, so the caller keeps running rather than
// exiting.
TEST(Relaunch, AMissingProgramIsReportedSoTheRunningOneStays) {
    test::TempDir dir;
    auto started = relaunch(fs::path(dir.path()) / "Telmor Nightly.app");
    EXPECT_FALSE(started.ok());
}

}  // namespace
}  // namespace telmor::updater
