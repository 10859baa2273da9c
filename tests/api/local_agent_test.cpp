// Finding and starting the local agent, under a temporary HOME.
#include "api/local_agent.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "api/spawn_detached.hpp"
#include "support/log_capture.hpp"
#include "support/raw_server.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace telmor::api {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void make_dead_socket(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

test::RawHttpServer::Handler never_called() {
    return [](const std::string&) { return test::close_reply(); };
}

class LocalAgentTest : public ::testing::Test {
  protected:
    LocalAgentTest()
        : home_env("HOME", home.path()), path_env("PATH", std::string("/usr/bin:/bin")) {}

    std::string socket() const { return home.path() + "/.telmor/instances/nightly/socket"; }
    EnsureServerTimings quick(int checks = 15) const {
        return {milliseconds(20), checks, milliseconds(500)};
    }

    // Polls for a condition outside the loop's reach (a file the fake agent writes), with a bound.
    bool poll_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            loop.run_for(milliseconds(10));
        return done();
    }

    rt::TestUiLoop loop;
    test::TempDir home;
    test::ScopedEnv home_env;
    test::ScopedEnv path_env;
    test::LogCapture logs;
};

TEST_F(LocalAgentTest, PathsUnderHome) {
    EXPECT_EQ(socket_path(), socket());
    EXPECT_EQ(read_socket_file(), std::nullopt);
    EXPECT_EQ(find_server_binary(), "telmor");

    home.write_file(".telmor/bin/telmor", "");
    EXPECT_EQ(find_server_binary(), home.path() + "/.telmor/bin/telmor");
    home.write_file(".telmor/bin/telmor-nightly", "");
    EXPECT_EQ(find_server_binary(), home.path() + "/.telmor/bin/telmor-nightly");

    home.write_file(".telmor/instances/nightly/socket", "any kind of entry counts");
    EXPECT_EQ(read_socket_file(), socket());

    test::ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(socket_path(), std::nullopt);
    EXPECT_EQ(read_socket_file(), std::nullopt);
    EXPECT_EQ(find_server_binary(), "telmor");
}

TEST_F(LocalAgentTest, SocketIsAlive) {
    make_dead_socket(home.path() + "/dead.sock");
    EXPECT_FALSE(*test::run_task(loop, socket_is_alive(home.path() + "/dead.sock")));
    EXPECT_FALSE(*test::run_task(loop, socket_is_alive(home.path() + "/missing.sock")));
    EXPECT_FALSE(*test::run_task(loop, socket_is_alive(std::string(200, 'x'))));
    auto server = test::RawHttpServer::on_unix(home.path() + "/live.sock", never_called());
    EXPECT_TRUE(*test::run_task(loop, socket_is_alive(home.path() + "/live.sock")));
    EXPECT_EQ(server->count(), 0u);  // nothing sent
}

TEST_F(LocalAgentTest, RunningAgentIsUsedAsIs) {
    std::filesystem::create_directories(home.path() + "/.telmor/instances/nightly");
    auto server = test::RawHttpServer::on_unix(socket(), never_called());
    auto result = *test::run_task(loop, ensure_server(quick()));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, socket());
    EXPECT_TRUE(logs.contains("[ENSURE-SERVER] Server already running"));
    EXPECT_FALSE(logs.contains("[ENSURE-SERVER] Spawned"));
}

// A fake agent: records its arguments, parent, output target and open descriptors, then starts
// listening late (after `delay` seconds) by exec'ing a tiny socket server.
std::string fake_agent(const test::TempDir& home, const std::string& delay) {
    return home.write_file(".telmor/bin/telmor-nightly",
                           "#!/bin/sh\n"
                           "echo \"$@\" > \"$HOME/args\"\n"
                           "echo $PPID > \"$HOME/ppid\"\n"
                           "out=$(readlink /proc/$$/fd/1)\n"
                           "echo \"$out\" > \"$HOME/stdout\"\n"
                           "ls /proc/$$/fd | sort -n | tr '\\n' ' ' > \"$HOME/fds\"\n"
                           "echo $$ > \"$HOME/pid\"\n"
                           "sleep " +
                               delay +
                               "\n"
                               "exec python3 -c 'import socket,sys,time\n"
                               "import os\n"
                               "os.path.exists(sys.argv[1]) and os.unlink(sys.argv[1])\n"
                               "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8)\n"
                               "time.sleep(60)' \"$HOME/.telmor/instances/nightly/socket\"\n",
                           true);
}

struct KillOnExit {
    std::string pid_file;
    ~KillOnExit() {
        const std::string text = read_file(pid_file);
        // The fake agent and its own children form one process group.
        if (!text.empty())
            ::kill(-::getpgid(std::stoi(text)), SIGKILL);
    }
};

TEST_F(LocalAgentTest, StaleSocketFileThenALateAgent) {
    make_dead_socket(socket());
    fake_agent(home, "0.2");
    KillOnExit kill_it{home.path() + "/pid"};
    auto result = *test::run_task(loop, ensure_server(quick(500)));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, socket());
    EXPECT_THAT(
        logs.messages("[ENSURE-SERVER]"),
        ElementsAre("[ENSURE-SERVER] Checking for existing socket",
                    "[ENSURE-SERVER] Socket file found, checking alive",
                    "[ENSURE-SERVER] Stale socket file", "[ENSURE-SERVER] Spawned server process",
                    "[ENSURE-SERVER] Server ready"));
    EXPECT_EQ(read_file(home.path() + "/args"), "node start --channel nightly\n");
    for (const auto& e : logs.entries()) {
        if (e.message == "[ENSURE-SERVER] Server ready") {
            EXPECT_GT(std::stol(e.field("waited_ms")), 0);
            EXPECT_EQ(std::stol(e.field("waited_ms")) % 20, 0);
        }
        if (e.message == "[ENSURE-SERVER] Spawned server process") {
            EXPECT_EQ(e.field("pid"), std::to_string(std::stoi(read_file(home.path() + "/pid"))));
        }
    }
}

// A fake agent that appends its pid to $HOME/starts on each start; the first `exits` starts end
// at once, the others listen after `delay` seconds.
void counting_agent(const test::TempDir& home, int exits, const std::string& delay) {
    home.write_file(".telmor/bin/telmor-nightly",
                    "#!/bin/sh\n"
                    "echo $$ >> \"$HOME/starts\"\n"
                    "[ \"$(wc -l < \"$HOME/starts\")\" -le " +
                        std::to_string(exits) +
                        " ] && exit 0\n"
                        "sleep " +
                        delay +
                        "\n"
                        "exec python3 -c 'import socket,sys,time\n"
                        "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8)\n"
                        "time.sleep(60)' \"$HOME/.telmor/instances/nightly/socket\"\n",
                    true);
}

std::vector<pid_t> started_pids(const test::TempDir& home) {
    std::istringstream in(read_file(home.path() + "/starts"));
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;)
        pids.push_back(pid);
    return pids;
}

// Gone, or a zombie waiting for whoever adopted it.
bool ended(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto name_end = stat.rfind(')');
    return name_end == std::string::npos || stat.compare(name_end, 3, ") Z") == 0;
}

struct KillStarted {
    const test::TempDir& home;
    ~KillStarted() {
        // Each start is a session of its own: the script and its sleep or server.
        for (pid_t pid : started_pids(home))
            ::kill(-pid, SIGKILL);
    }
};

// With the connection loop running ensure_server too, an agent slower to listen than the wait
// (or two callers at once) must not lead to a second agent racing the first for the socket.
TEST_F(LocalAgentTest, NoSecondStartWhileTheAgentWeStartedRuns) {
    struct Case {
        const char* name;
        int exits;            // first starts that end at once
        const char* delay;    // before the others listen
        bool two_at_once;     // both calls run together; else one after the other
        std::size_t starts;   // agents started in all
        bool waits_for_ours;  // the second call logs that it waits for the first start
    };
    const Case cases[] = {
        {"a slow agent is waited for", 0, "1.5", false, 1, true},
        {"two callers at once start one", 0, "0.3", true, 1, true},
        {"an agent of ours that ended is started again", 1, "0", false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir case_home;
        test::ScopedEnv case_env("HOME", case_home.path());
        set_own_agent(std::nullopt);
        test::LogCapture case_logs;
        counting_agent(case_home, c.exits, c.delay);
        KillStarted kill_them{case_home};
        std::filesystem::create_directories(case_home.path() + "/.telmor/instances/nightly");

        std::vector<std::optional<util::Result<std::string>>> results(2);
        auto start = [&](std::size_t i, EnsureServerTimings timings) {
            return rt::spawn(loop.executor(),
                             [&results, i, t = ensure_server(timings)]() mutable -> rt::Task<void> {
                                 results[i].emplace(co_await std::move(t));
                             });
        };
        std::vector<rt::TaskHandle> handles;
        if (c.two_at_once) {
            handles.push_back(start(0, quick(400)));
            handles.push_back(start(1, quick(400)));
            ASSERT_TRUE(loop.run_until([&] { return results[0] && results[1]; }));
            EXPECT_TRUE(results[0]->ok()) << results[0]->error();
        } else {
            // The first call gives up before its agent listens (or after it ended).
            handles.push_back(start(0, quick(5)));
            ASSERT_TRUE(loop.run_until([&] { return results[0].has_value(); }));
            EXPECT_FALSE(results[0]->ok());
            ASSERT_EQ(started_pids(case_home).size(), 1u);
            if (c.exits > 0) {
                ASSERT_TRUE(poll_until([&] { return ended(started_pids(case_home)[0]); }));
            }
            handles.push_back(start(1, quick(400)));
            ASSERT_TRUE(loop.run_until([&] { return results[1].has_value(); }));
        }
        EXPECT_TRUE(results[1]->ok()) << results[1]->error();
        EXPECT_EQ(started_pids(case_home).size(), c.starts);
        EXPECT_EQ(case_logs.contains("[ENSURE-SERVER] The server we started is still starting"),
                  c.waits_for_ours);
        EXPECT_EQ(own_agent(), started_pids(case_home).back());
    }
    set_own_agent(std::nullopt);
}

TEST_F(LocalAgentTest, NoExecutableStillWaitsAndAcceptsAnAgentStartedElsewhere) {
    std::filesystem::create_directories(home.path() + "/.telmor/instances/nightly");
    std::unique_ptr<test::RawHttpServer> external;
    auto task = ensure_server(quick(400));
    std::optional<util::Result<std::string>> result;
    auto handle =
        rt::spawn(loop.executor(), [&result, t = std::move(task)]() mutable -> rt::Task<void> {
            result.emplace(co_await std::move(t));
        });
    ASSERT_TRUE(loop.run_until([&] { return logs.contains("[ENSURE-SERVER] Could not spawn"); }));
    external = test::RawHttpServer::on_unix(socket(), never_called());
    ASSERT_TRUE(loop.run_until([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok());
    EXPECT_THAT(
        logs.messages("[ENSURE-SERVER] Could not spawn"),
        ElementsAre(
            "[ENSURE-SERVER] Could not spawn server (telmor): No such file or directory — waiting "
            "for external node"));
}

TEST_F(LocalAgentTest, GivesUpAfterTheChecks) {
    auto result = *test::run_task(loop, ensure_server(quick(5)));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Server not available within 10 seconds");
}

TEST_F(LocalAgentTest, SpawnedAgentIsNotOurChildAndInheritsNothing) {
    fake_agent(home, "30");
    KillOnExit kill_it{home.path() + "/pid"};
    // A descriptor of ours without close-on-exec must not leak into the agent.
    int leak[2];
    ASSERT_EQ(::pipe(leak), 0);
    auto pid = spawn_detached(home.path() + "/.telmor/bin/telmor-nightly", {"node", "start"});
    ::close(leak[1]);
    ASSERT_TRUE(pid.ok()) << pid.error();
    ASSERT_TRUE(poll_until([&] { return !read_file(home.path() + "/pid").empty(); }));
    EXPECT_EQ(std::stoi(read_file(home.path() + "/pid")), *pid);
    EXPECT_NE(std::stoi(read_file(home.path() + "/ppid")), ::getpid());
    EXPECT_EQ(read_file(home.path() + "/stdout"), "/dev/null\n");
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours, so no zombie either
    EXPECT_EQ(errno, ECHILD);
    // Our pipe's write end is closed everywhere: the read end sees EOF at once.
    char c;
    EXPECT_EQ(::read(leak[0], &c, 1), 0);
    ::close(leak[0]);
}

// The start of the agent runs on another thread and may outlive the task that asked for it: it
// takes the environment of the moment it was asked for, and reads ours no more.
TEST_F(LocalAgentTest, AStartUsesTheEnvironmentItWasGiven) {
    home.write_file("bin/show-mark",
                    "#!/bin/sh\necho \"$MARK\" > \"" + home.path() + "/mark.tmp\"\n/bin/mv \"" +
                        home.path() + "/mark.tmp\" \"" + home.path() + "/mark\"\n",
                    true);
    const SpawnEnvironment given{{"PATH=" + home.path() + "/bin", "MARKER=no", "MARK=given"}};
    EXPECT_STREQ(given.get("MARK"), "given");
    EXPECT_EQ(given.get("MAR"), nullptr);
    EXPECT_EQ(given.get("HOME"), nullptr);

    test::ScopedEnv ours("MARK", std::string("ours"));
    auto pid = spawn_detached("show-mark", {}, given);
    ASSERT_TRUE(pid.ok()) << pid.error();
    ASSERT_TRUE(poll_until([&] { return !read_file(home.path() + "/mark").empty(); }));
    EXPECT_EQ(read_file(home.path() + "/mark"), "given\n");
    // Our own PATH does not lead to it.
    EXPECT_FALSE(spawn_detached("show-mark", {}).ok());
    // The copy of ours holds what we have now.
    EXPECT_STREQ(SpawnEnvironment::current().get("MARK"), "ours");
}

TEST_F(LocalAgentTest, SpawnFailuresAreReported) {
    home.write_file("not-exec", "#!/bin/sh\n");
    // Repeated: the real child's report of a failed exec once raced the helper's report of its
    // pid through one pipe, and the two were read in the wrong order now and then.
    for (int i = 0; i < 200; ++i) {
        auto denied = spawn_detached(home.path() + "/not-exec", {});
        ASSERT_FALSE(denied.ok());
        ASSERT_EQ(denied.error(), "Permission denied") << "attempt " << i;
    }
    auto missing = spawn_detached("no-such-program-here", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace telmor::api
