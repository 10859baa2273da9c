// The agent's restart and the wait for its socket, with the service manager faked on PATH, and
// the relaunch of an installed bundle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "agent_stand_ins.hpp"
#include "base/runtime/test_ui_loop.hpp"
#include "release_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "updater/restart.hpp"

namespace telmor::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RestartTest : public ::testing::Test {
  protected:
    fs::path socket() const { return fs::path(home.path()) / ".telmor/instances/nightly/socket"; }
    RestartOptions options(std::chrono::milliseconds pause = 20ms) const {
        RestartOptions o;
        o.pause = pause;
        return o;
    }
    std::size_t count(const std::string& message) const { return logs.messages(message).size(); }

    test::TempDir home;
    test::ScopedEnv home_env{"HOME", home.path()};
    rt::TestUiLoop loop;
    test::LogCapture logs;
};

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

TEST_F(RestartTest, ASocketFileThatNeverAnswersIsLoggedAndStillSucceeds) {
    test::FakeSystemctl systemctl(true);
    test::write_text(socket(), "not a socket");
    auto result = test::run_task(loop, restart_agent_service("nightly", options()));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(count("Backend not healthy yet"), 5u);
    EXPECT_EQ(count("Backend failed health check after 5 attempts"), 1u);
}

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

TEST_F(RestartTest, WithoutAUnitTheConfiguredCommandRestartsTheAgent) {
    test::FakeSystemctl systemctl(false);
    test::ListeningSocket agent(socket());
    auto o = options();
    const fs::path marker = fs::path(home.path()) / "restarted";
    o.fallback_command = "touch " + test::sh_quote(marker.string());
    auto result = test::run_task(loop, restart_agent_service("nightly", o));
    ASSERT_TRUE(result && result->ok());
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(systemctl.calls().find("restart"), std::string::npos) << systemctl.calls();
}

TEST_F(RestartTest, AFailingRestartIsOnlyLogged) {
    test::FakeSystemctl systemctl(false);
    test::ListeningSocket agent(socket());
    auto o = options();
    o.fallback_command = "echo no such service >&2; exit 3";
    auto result = test::run_task(loop, restart_agent_service("nightly", o));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(count("Agent restart command non-zero exit: no such service"), 1u);
}

TEST(Relaunch, ReturnsOnceTheNewProgramRunsAndTellsItWhomToWaitFor) {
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
    ASSERT_TRUE(started.ok()) << started.error();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_EQ(test::read_text(marker), "--wait-for-pid=" + std::to_string(::getpid()) + "\n");
}

TEST(Relaunch, AMissingProgramIsReportedSoTheRunningOneStays) {
    test::TempDir dir;
    auto started = relaunch(fs::path(dir.path()) / "Telmor Nightly.app");
    EXPECT_FALSE(started.ok());
}

}  // namespace
}  // namespace telmor::updater
