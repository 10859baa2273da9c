/*
 * Runs a real shell through run_shell on a test UI loop and checks what its callbacks report: the
 * start, rendered screens as HTML, a start failure and the end. ShellSessionTest spawns the
 * session as a task on the loop and records every callback in an Observed. It then types into the
 * pty input that the start event handed over. The tests cover escaping of output, a shell that
 * cannot start, cancellation killing the process, and a flood of output that must be drained in
 * batches so that other loop tasks keep running.
 */
#include "terminal/shell_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

#include "base/runtime/test_ui_loop.hpp"
#include "base/runtime/timers.hpp"
#include "pty_fixture.hpp"
#include "support/eventually.hpp"

using namespace telmor;
using namespace telmor::terminal;
using namespace pty_testing;
using namespace std::chrono_literals;
using telmor::test::eventually;
using telmor::test::ScopedEnv;

namespace {

// What a shell run has reported so far.
struct Observed {
    // Set by the start event and left null when the shell never starts, which type() asserts
    // against.
    std::shared_ptr<platform::PtyInput> input;
    int pid = 0;
    std::string screen;
    // Counts renders, so a test can tell how many batches a flood was split into.
    int screens = 0;
    std::optional<std::string> failure;
    bool ended = false;

    ShellEvents events() {
        return ShellEvents{
            [this](ShellStarted s) {
                input = std::move(s.input);
                pid = s.pid;
            },
            [this](std::string html) {
                screen = std::move(html);
                ++screens;
            },
            [this](const std::string& error) { failure = error; },
            [this] { ended = true; },
        };
    }
    bool shows(const std::string& text) const { return screen.find(text) != std::string::npos; }
};

class ShellSessionTest : public testing::Test {
  protected:
    ShellEnv env;
    rt::TestUiLoop loop;
    Observed seen;

    rt::TaskHandle start(platform::PtySize size, DrainLimits limits = {}) {
        return rt::spawn(loop.executor(), [this, size, limits]() -> rt::Task<void> {
            auto events = seen.events();
            // The events are moved into run_shell, which reports through them until the shell ends
            // or the task is cancelled.
            co_await run_shell(env.home.path(), size, std::move(events), limits);
        });
    }
    void type(const std::string& line) {
        ASSERT_TRUE(seen.input);
        // write only queues the text, so the loop has to run before the shell sees it.
        ASSERT_EQ(seen.input->write(line), platform::InputWrite::Queued);
    }
};

TEST_F(ShellSessionTest, TypedCommandShowsItsOutputOnTheRenderedScreen) {
    auto task = start({24, 80});
    ASSERT_TRUE(loop.run_until([&] { return seen.input && seen.shows("$ "); }));
    // The quotes split the word in the typed line, so the echoed command line cannot satisfy the
    // wait below.
    type("echo \"<b>&\" hel''lo\r");
    // The echo of the typed line holds hel''lo; only the command's output holds the joined word.
    ASSERT_TRUE(loop.run_until([&] { return seen.shows("&lt;b&gt;&amp; hello"); })) << seen.screen;
    // Markup printed by the shell must reach the screen escaped, never as raw HTML.
    EXPECT_EQ(seen.screen.find("<b>"), std::string::npos);

    type("exit\r");
    ASSERT_TRUE(loop.run_until([&] { return seen.ended; }));
    EXPECT_TRUE(seen.shows("exit"));  // the last screen is kept and was rendered before the end
    EXPECT_TRUE(task.done());
    // Retried, because the process may be reaped a little after the end event.
    EXPECT_TRUE(eventually([&] { return process_gone(seen.pid); }));
}

TEST_F(ShellSessionTest, ShellThatCannotStartReportsTheError) {
    ScopedEnv shell("SHELL", "/no/such/shell");
    auto task = start({24, 80});
    // The task finishes on its own, because the error is reported in place of a start event.
    ASSERT_TRUE(loop.run_until([&] { return task.done(); }));
    EXPECT_EQ(seen.failure,
              "Unable to spawn /no/such/shell because it doesn't exist on the "
              "filesystem and was not found in PATH");
    EXPECT_FALSE(seen.input);
    EXPECT_FALSE(seen.ended);
    EXPECT_EQ(seen.screens, 0);
}

TEST_F(ShellSessionTest, CancellingTheTaskEndsAndCollectsTheShell) {
    auto task = start({24, 80});
    ASSERT_TRUE(loop.run_until([&] { return seen.input && seen.shows("$ "); }));
    // The quotes keep the typed line from matching "ready". The sleep keeps the shell busy, so the
    // cancel meets a running process.
    type("echo rea''dy; sleep 1000\r");
    ASSERT_TRUE(loop.run_until([&] { return seen.shows("ready"); }));
    task.cancel();
    ASSERT_TRUE(loop.run_until([&] { return task.done(); }));
    // Checked as soon as the task is done, so cancellation must have killed and collected the
    // shell before the task completed.
    EXPECT_TRUE(process_gone(seen.pid));
    // A cancel is not the shell ending, so the end callback stays silent.
    EXPECT_FALSE(seen.ended);
}

TEST_F(ShellSessionTest, FloodOfOutputLeavesTheUiLoopRunning) {
    auto task = start({50, 160});
    ASSERT_TRUE(loop.run_until([&] { return seen.input && seen.shows("$ "); }));

    // Another UI task: counts its turns and the longest wait between them.
    int ticks = 0;
    auto worst = rt::Clock::duration::zero();
    auto ticker = rt::spawn(loop.executor(), [&]() -> rt::Task<void> {
        auto last = rt::Clock::now();
        for (;;) {
            co_await rt::sleep_for(1ms);
            auto now = rt::Clock::now();
            worst = std::max(worst, now - last);
            last = now;
            ++ticks;
        }
    });

    // 4 MB of 'x': many times the most one batch may take, so several batches, yet little enough
    // that a sanitizer build on a loaded machine drains it well inside the wait below. The typed
    // line holds no 'x' (tr gets it as an octal code).
    type("head -c 4000000 /dev/zero | tr '\\0' '\\170'; echo do''ne\r");
    // The measurement starts once x's are on screen, so it covers the drain itself and not the
    // shell's start-up.
    ASSERT_TRUE(loop.run_until([&] { return seen.shows("xxxxxxxx"); }, 60s));
    const int ticks_at_start = ticks;
    const int screens_at_start = seen.screens;
    // Reset here, so the delays before the flood began do not count.
    worst = rt::Clock::duration::zero();
    ASSERT_TRUE(loop.run_until([&] { return seen.shows("done"); }, 120s));

    // At least three turns of a task that sleeps 1 ms show that the loop was not held for the
    // whole flood.
    EXPECT_GE(ticks - ticks_at_start, 3) << "the other task starved while the shell printed";
    EXPECT_GT(seen.screens - screens_at_start, 1) << "the whole flood was drained in one batch";
    auto worst_ms = std::chrono::duration<double, std::milli>(worst).count();
    RecordProperty("worst_ui_delay_ms", std::to_string(worst_ms));
    std::cout << "flood: " << (ticks - ticks_at_start) << " turns of the other task, "
              << (seen.screens - screens_at_start) << " renders, worst delay " << worst_ms
              << " ms\n";
}

}  // namespace
