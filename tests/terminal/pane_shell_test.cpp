/*
 * Tests spawn_shell, which adds one PaneShellState per pane id to a PaneShells signal; the state
 * holds the pane's screen, its writer and an alive flag, and the tick signal advances as the
 * screen changes. The fixture runs a plain /bin/sh with a "$ " prompt in a home of its own and
 * drives the UI loop with TestUiLoop. Helpers read state through shells.peek(). run waits for both
 * the prompt and a usable writer before it types. Cases cover a repeated spawn for one pane, the
 * choice of working directory, a failed start, a shell that exits, and closing the pane.
 */
#include "terminal/pane_shell.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/runtime/test_ui_loop.hpp"
#include "pty_fixture.hpp"
#include "terminal/shell_lines.hpp"
#include "ui/root.hpp"

using namespace telmor;
using namespace telmor::terminal;
using namespace pty_testing;
using namespace std::chrono_literals;
using telmor::test::ScopedEnv;
using telmor::test::TempDir;

namespace {

class PaneShellTest : public testing::Test {
  protected:
    // Declared first, so SHELL, HOME and PS1 are set before any shell starts, and restored only
    // after the root and loop are destroyed.
    ShellEnv env;
    rt::TestUiLoop loop;
    ui::Root root;
    ui::Signal<PaneShells> shells = root.signal(PaneShells{});
    ui::Signal<std::uint64_t> tick = root.signal<std::uint64_t>(0);

    // Uses at(), so it throws for a pane that has no shell; shows checks contains before it reads
    // the screen.
    const PaneShellState& state(PaneId pane) { return shells.peek().at(pane); }
    std::string screen(PaneId pane) { return state(pane).screen->html(); }
    bool shows(PaneId pane, const std::string& text) {
        return shells.peek().contains(pane) && screen(pane).find(text) != std::string::npos;
    }
    // Waits for the prompt, runs `command` and waits for `expected` on the pane's screen.
    bool run(PaneId pane, const std::string& command, const std::string& expected) {
        // The writer stays empty until the shell is running, so typing is held back until both the
        // prompt and the writer exist.
        if (!loop.run_until([&] { return shows(pane, "$ ") && !state(pane).writer.empty(); })) {
            return false;
        }
        // "\r" is the Enter key as a terminal sends it.
        state(pane).writer.write(command + "\r");
        return loop.run_until([&] { return shows(pane, expected); });
    }
};

TEST_F(PaneShellTest, PaneKeepsItsFirstShell) {
    TempDir first, second;
    spawn_shell(3, shells, tick, first.path());
    ASSERT_EQ(shells.peek().size(), 1u);
    const PaneShellState created = state(3);
    // Right after the call only the starting line shows and there is no writer yet; the shell's
    // output arrives later through the loop.
    EXPECT_EQ(screen(3), starting_line());
    EXPECT_TRUE(created.alive->load());
    EXPECT_TRUE(created.writer.empty());

    // A second spawn for the same pane is ignored: the state compares equal, and pwd still prints
    // the first directory.
    spawn_shell(3, shells, tick, second.path());
    EXPECT_EQ(shells.peek().size(), 1u);
    EXPECT_EQ(state(3), created);

    // The leading newline and the trailing blank make the path fill a row by itself, so the echoed
    // command line cannot satisfy the match.
    ASSERT_TRUE(run(3, "pwd", "\n" + first.path() + " ")) << screen(3);
    EXPECT_GT(tick.peek(), 0u);
}

TEST_F(PaneShellTest, WorkingDirectoryChoice) {
    TempDir given;
    struct Case {
        PaneId pane;
        std::optional<std::string> dir;
        std::string expected;
    };
    const Case cases[] = {
        {1, given.path(), given.path()},
        {2, std::string(), env.home.path()},  // empty: the shell's own fallback
        {3, std::nullopt, env.home.path()},
    };
    for (const auto& c : cases)
        spawn_shell(c.pane, shells, tick, c.dir);
    for (const auto& c : cases) {
        EXPECT_TRUE(run(c.pane, "pwd", "\n" + c.expected + " "))
            << c.pane << ": " << screen(c.pane);
    }
}

TEST_F(PaneShellTest, FailedStartShowsTheEscapedError) {
    // The path holds <, > and &, so the error text shows whether they are escaped on the screen.
    ScopedEnv shell("SHELL", "/no/<such>&shell");
    spawn_shell(5, shells, tick, std::nullopt);
    ASSERT_TRUE(loop.run_until([&] { return !state(5).alive->load(); }));
    EXPECT_EQ(screen(5),
              "<span style=\"color:#ff5555\">[error] Unable to spawn /no/&lt;such&gt;&amp;shell "
              "because it doesn't exist on the filesystem and was not found in PATH</span>");
    // A failed start changes the screen once, so tick ends at exactly 1.
    EXPECT_EQ(tick.peek(), 1u);
}

TEST_F(PaneShellTest, ShellThatEndsKeepsItsLastScreen) {
    spawn_shell(1, shells, tick, std::nullopt);
    // The quotes split the word in the echoed command line, so only the command's output contains
    // "lastwords".
    ASSERT_TRUE(run(1, "echo last''words", "lastwords"));
    const auto before = tick.peek();
    state(1).writer.write("exit\r");
    ASSERT_TRUE(loop.run_until([&] { return !state(1).alive->load(); }));
    EXPECT_GT(tick.peek(), before);
    EXPECT_NE(screen(1).find("lastwords"), std::string::npos);

    // Keys after the end change nothing and report no error.
    const auto ended_screen = screen(1);
    const auto ended_tick = tick.peek();
    // Writing after the shell has ended leaves both the screen and tick unchanged.
    state(1).writer.write("echo again\r");
    loop.run_until_idle();
    EXPECT_EQ(screen(1), ended_screen);
    EXPECT_EQ(tick.peek(), ended_tick);
}

TEST_F(PaneShellTest, ClosingThePaneEndsItsShell) {
    spawn_shell(7, shells, tick, std::nullopt);
    ASSERT_TRUE(run(7, "echo pid''=$$", "pid="));
    auto html = screen(7);
    auto at = html.rfind("pid=");
    // Parses after the last "pid=", which is the output; the echoed command holds it only as
    // pid''=.
    int pid = std::stoi(html.substr(at + 4));
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(process_gone(pid));

    // Erasing the pane from the map is what ends its shell; process_gone then waits until the
    // process has also been collected.
    shells.update([](PaneShells& map) { map.erase(7); });
    EXPECT_TRUE(loop.run_until([&] { return process_gone(pid); })) << "shell " << pid << " lingers";
}

}  // namespace
