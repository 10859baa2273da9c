/*
 * Tests Pty::spawn against a real /bin/sh set up by ShellEnv. spawn returns either a Pty or an
 * error string. Output is read from the output() channel and input goes through open_input().
 * spawn_ok, read_until and run wrap these calls, and run picks out the output of one command
 * between two markers. The cases check the working directory and size, the environment, the spawn
 * errors, the collecting of ended shells, the descriptors and signal state the shell inherits, and
 * that a stalled reader or a busy shell slows the data down without losing any of it.
 */
#include "platform/pty/pty.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "pty_fixture.hpp"
#include "support/eventually.hpp"

using namespace telmor::platform;
using namespace pty_testing;
using telmor::test::eventually;
using telmor::test::ScopedEnv;
using telmor::test::TempDir;

namespace {

// On failure it records the error and returns null, so callers ASSERT_TRUE the result before they
// use it.
std::unique_ptr<Pty> spawn_ok(const std::string& dir, PtySize size = {24, 80}) {
    auto result = Pty::spawn(dir, size);
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "spawn failed: " << *error;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<Pty>>(result));
}

// Everything the shell printed until `marker` appears (or the output ends, or ten seconds pass).
std::string read_until(Pty& pty, std::string& seen, const std::string& marker) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        bool timed_out = false;
        // An empty result with timed_out still false means the channel is closed and drained, not
        // merely idle.
        auto chunk = pty.output().blocking_receive_for(std::chrono::milliseconds(100), timed_out);
        if (chunk) {
            seen += *chunk;
        } else if (!timed_out) {
            break;  // closed and drained
        }
    }
    return seen;
}

// Runs one command line and returns what it printed between two markers, so the echo of the
// typed line (which holds the markers only in quoted, split form) is not mistaken for output.
std::string run(Pty& pty, const std::string& command) {
    auto input = pty.open_input();
    // The quotes split the markers in the echoed line ('<<''<'), while the shell joins them into
    // <<< and >>> in its output.
    EXPECT_EQ(input->write("echo '<<''<'; " + command + "; echo '>''>>'\r"), InputWrite::Queued);
    std::string seen;
    read_until(pty, seen, ">>>");
    auto begin = seen.find("<<<");
    auto end = seen.find(">>>");
    if (begin == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no output markers in: " << seen;
        return {};
    }
    // Skips the three marker characters: for "..<<<\r\nX\r\n>>>" the result is "\r\nX\r\n".
    return seen.substr(begin + 3, end - begin - 3);
}

class PtyTest : public testing::Test {
  protected:
    ShellEnv env;
};

TEST_F(PtyTest, RunsTheShellInTheRequestedDirectoryAndSize) {
    TempDir work;
    auto pty = spawn_ok(work.path(), {30, 100});
    ASSERT_TRUE(pty);
    // stty size prints rows then columns, so a spawn at {30, 100} prints "30 100".
    auto out = run(*pty, "pwd; stty size");
    EXPECT_NE(out.find(work.path()), std::string::npos) << out;
    EXPECT_NE(out.find("30 100"), std::string::npos) << out;
}

TEST_F(PtyTest, MissingDirectoryStartsInHome) {
    // A working directory that does not exist makes the shell start in HOME; the "\r\n" that
    // follows makes the match cover the whole path.
    auto pty = spawn_ok((fs::path(env.home.path()) / "missing").string());
    ASSERT_TRUE(pty);
    auto out = run(*pty, "pwd");
    EXPECT_NE(out.find(env.home.path() + "\r\n"), std::string::npos) << out;
}

TEST_F(PtyTest, ShellGetsOurEnvironmentUnchanged) {
    ScopedEnv mark("TELMOR_PTY_MARK", "mark-value");
    // TERM is removed, so ${TERM-unset} shows whether spawn adds a TERM of its own.
    ScopedEnv term("TERM", nullptr);
    auto pty = spawn_ok(env.home.path());
    ASSERT_TRUE(pty);
    auto out = run(*pty, "echo \"[$TELMOR_PTY_MARK][${TERM-unset}]\"");
    EXPECT_NE(out.find("[mark-value][unset]"), std::string::npos) << out;
}

TEST_F(PtyTest, SpawnFailuresAreReportedAsText) {
    TempDir dir;
    auto not_executable = fs::path(dir.path()) / "not-executable";
    // A script with a shebang but no execute permission, which gives the third error case.
    std::ofstream(not_executable) << "#!/bin/sh\n";
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        std::string shell;
        std::string error;
    };
    // An absolute path, a bare name looked up in PATH, and a file that cannot be executed.
    const Case cases[] = {
        {"/no/such/shell",
         "Unable to spawn /no/such/shell because it doesn't exist on the filesystem and was not "
         "found in PATH"},
        {"no-such-shell-anywhere",
         "Unable to spawn no-such-shell-anywhere because it doesn't exist on the filesystem and "
         "was not found in PATH"},
        {not_executable.string(), "Permission denied"},
    };
    for (const auto& c : cases) {
        ScopedEnv shell("SHELL", c.shell.c_str());
        auto result = Pty::spawn(dir.path(), {24, 80});
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.shell;
        EXPECT_EQ(std::get<std::string>(result), c.error);
    }
    // The child whose exec failed has been collected.
    int status = 0;
    // waitpid(-1, ...) failing with ECHILD means this process has no children left, so every child
    // whose exec failed was collected; any other child of the test process would make this fail.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(PtyTest, ShellThatExitsDeliversItsLastOutputAndIsCollected) {
    auto pty = spawn_ok(env.home.path());
    ASSERT_TRUE(pty);
    ASSERT_EQ(pty->open_input()->write("echo good''bye; exit\r"), InputWrite::Queued);
    std::string seen;
    // Reads until the channel closes, which follows the shell's exit.
    while (auto chunk = pty->output().blocking_receive())
        seen += *chunk;
    EXPECT_NE(seen.find("goodbye"), std::string::npos) << seen;
    // Collecting the shell can happen after the output ends, so the check is polled.
    EXPECT_TRUE(eventually([&] { return process_gone(pty->pid()); }));
}

TEST_F(PtyTest, DroppingTheTerminalEndsAndCollectsItsShell) {
    struct Case {
        const char* name;
        std::string line;  // typed before the terminal is dropped; prints "ready"
    };
    // An idle shell, one that ignores SIGHUP, and one running a foreground job that does not end
    // by itself.
    const Case cases[] = {
        {"idle shell", "echo rea''dy"},
        {"shell ignoring hang-up", "trap '' HUP; echo rea''dy"},
        {"busy foreground job", "echo rea''dy; sleep 1000"},
    };
    for (const auto& c : cases) {
        auto pty = spawn_ok(env.home.path());
        ASSERT_TRUE(pty);
        int pid = pty->pid();
        ASSERT_EQ(pty->open_input()->write(c.line + "\r"), InputWrite::Queued);
        std::string seen;
        read_until(*pty, seen, "ready\r\n");
        pty.reset();
        // Checked right after reset and not polled, so dropping the Pty must have ended and
        // collected the shell by the time reset returns.
        EXPECT_TRUE(process_gone(pid)) << c.name;
    }
}

TEST_F(PtyTest, ShellInheritsNoDescriptorsAndDefaultSignals) {
    TempDir dir;
    auto marker = fs::path(dir.path()) / "inherited-descriptor-marker";
    int leaked =
        ::open(marker.c_str(), O_CREAT | O_WRONLY, 0600);  // deliberately not close-on-exec
    ASSERT_GE(leaked, 0);

    struct sigaction ignore {
    }, old_action{};
    // SIGUSR1 is ignored and SIGUSR2 is blocked only for the spawn call, and both are restored
    // before the checks.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &old_action), 0);
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);

    auto pty = spawn_ok(env.home.path(), {24, 200});

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGUSR1, &old_action, nullptr);
    ::close(leaked);
    ASSERT_TRUE(pty);

    auto fds = run(*pty, "ls -l /proc/$$/fd");
    // A pts entry proves the listing ran, so the missing marker is a real absence and not an empty
    // output.
    EXPECT_NE(fds.find("/dev/pts/"), std::string::npos) << fds;  // the listing ran
    EXPECT_EQ(fds.find(marker.filename().string()), std::string::npos) << fds;

    // The shell's own children show what it was given: signals ignored on entry stay ignored.
    auto status = run(*pty, "grep -E '^Sig(Blk|Ign)' /proc/self/status");
    // Reads the hex mask after "Name:"; a missing line gives all ones, so the checks below fail.
    auto mask_of = [&](const std::string& name) -> unsigned long long {
        auto at = status.find(name + ":");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no " << name << " in " << status;
            return ~0ULL;
        }
        return std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
    };
    // Signal n is bit n - 1 of the mask: with SIGUSR1 as 10 on Linux, that is bit 9.
    EXPECT_EQ(mask_of("SigIgn") & (1ULL << (SIGUSR1 - 1)), 0u) << status;
    EXPECT_EQ(mask_of("SigBlk") & (1ULL << (SIGUSR2 - 1)), 0u) << status;
}

TEST_F(PtyTest, FullOutputChannelHoldsTheShellBackWithoutLosingBytes) {
    auto pty = spawn_ok(env.home.path());
    ASSERT_TRUE(pty);
    // Three million bytes, far more than the output channel holds.
    constexpr size_t count = 3'000'000;
    // The typed line holds no 'y': tr writes it from its octal code.
    ASSERT_EQ(pty->open_input()->write("head -c " + std::to_string(count) +
                                       " /dev/zero | tr '\\0' '\\171'; echo 'do''ne'\r"),
              InputWrite::Queued);
    // The test does not read while it waits, so a channel at output_capacity shows the shell is
    // being held back; counting every 'y' afterwards shows no byte was dropped.
    ASSERT_TRUE(eventually([&] { return pty->output().size() == Pty::output_capacity; }));

    std::string seen;
    read_until(*pty, seen, "done");
    size_t ys = 0;
    for (char ch : seen)
        ys += ch == 'y';
    EXPECT_EQ(ys, count);
}

TEST_F(PtyTest, InputTypedWhileTheShellIsNotReadingReachesItOnceItReads) {
    auto pty = spawn_ok(env.home.path());
    ASSERT_TRUE(pty);
    // With echo off, the typed lines do not come back as output, and the bracketed count is the
    // only number printed.
    run(*pty, "stty -echo");
    auto input = pty->open_input();
    // Busy until the file appears, then counts everything typed meanwhile up to Ctrl+D.
    ASSERT_EQ(input->write("while [ ! -e go ]; do sleep 0.02; done; echo \"[$(wc -c)]\"\r"),
              InputWrite::Queued);
    constexpr size_t lines = 300;
    // 300 lines of 999 'a's plus a newline make 300000 bytes, so the expected output is
    // "[300000]".
    const std::string line = std::string(999, 'a') + "\n";
    for (size_t i = 0; i < lines; ++i)
        ASSERT_EQ(input->write(line), InputWrite::Queued) << "line " << i;
    // Ctrl+D at the start of a line ends wc's input.
    ASSERT_EQ(input->write("\x04"), InputWrite::Queued);
    // The terminal holds far less than that: the rest waits for the shell.
    EXPECT_GT(input->pending(), 0u);

    // Creating the file releases the shell's waiting loop, so it finally reads the queued input.
    std::ofstream(fs::path(env.home.path()) / "go").close();
    std::string seen;
    read_until(*pty, seen, "]");
    EXPECT_NE(seen.find("[" + std::to_string(lines * line.size()) + "]"), std::string::npos)
        << seen;
    // Everything that was queued has been delivered once wc has counted it.
    EXPECT_EQ(input->pending(), 0u);
}

}  // namespace
