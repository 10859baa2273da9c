// A shell printing without pause, through the reader thread, the emulator and the renderer,
// while another UI task measures how long it has to wait for its turns.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "base/runtime/test_ui_loop.hpp"
#include "base/runtime/timers.hpp"
#include "terminal/shell_session.hpp"

using namespace telmor;
using namespace telmor::terminal;
using namespace std::chrono_literals;

namespace {

// Each iteration starts a fresh loop and shell in the temporary directory on a 50 × 160 screen,
// waits for the prompt, then times one command that prints range(0) bytes followed by a marker
// word, and reports throughput, the renders it caused and the longest gap between 1 ms ticks.
void BM_ShellFlood(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("PS1", "$ ", 1);
    ::unsetenv("ENV");

    for (auto _ : state) {
        rt::TestUiLoop loop;
        std::shared_ptr<platform::PtyInput> input;
        std::string screen;
        int renders = 0;
        // The started callback keeps the shell's input, the HTML callback keeps the latest screen
        // and counts renders, and an error marks the run skipped.
        ShellEvents events{
            [&](ShellStarted s) { input = std::move(s.input); },
            [&](std::string html) {
                screen = std::move(html);
                ++renders;
            },
            [&](const std::string& error) { state.SkipWithError(error.c_str()); },
            [] {},
        };
        auto shell = rt::spawn(loop.executor(), [&]() -> rt::Task<void> {
            co_await run_shell(std::filesystem::temp_directory_path().string(), {50, 160},
                               std::move(events));
        });
        // Waits for the "$ " prompt set through PS1 so that the command is typed into a shell that
        // has started and drawn its screen; the iteration stops on a 10 s timeout.
        if (!loop.run_until([&] { return screen.find("$ ") != std::string::npos; }, 10s)) {
            state.SkipWithError("no prompt");
            return;
        }

        auto worst = rt::Clock::duration::zero();
        // The ticker asks for 1 ms sleeps on the same loop, so any gap longer than that is time
        // the loop spent busy elsewhere; a wake 7 ms after the last one makes worst 7 ms.
        auto ticker = rt::spawn(loop.executor(), [&]() -> rt::Task<void> {
            auto last = rt::Clock::now();
            for (;;) {
                co_await rt::sleep_for(1ms);
                auto now = rt::Clock::now();
                worst = std::max(worst, now - last);
                last = now;
            }
        });

        // Renders of the prompt are left out by counting from here.
        const int renders_before = renders;
        const auto start = rt::Clock::now();
        (void)input->write("head -c " + std::to_string(bytes) +
                           " /dev/zero | tr '\\0' '\\170'; echo do''ne\r");
        // The quotes in do''ne keep the echoed command line from containing "done", so only the
        // echo's output ends the wait.
        loop.run_until([&] { return screen.find("done") != std::string::npos; }, 600s);
        const auto elapsed = std::chrono::duration<double>(rt::Clock::now() - start).count();

        // Manual time keeps the shell's start and the prompt wait out of the measurement.
        state.SetIterationTime(elapsed);
        // For example, 30,000,000 bytes in 2 s gives 15 MB/s.
        state.counters["MB_per_s"] = static_cast<double>(bytes) / elapsed / 1e6;
        state.counters["renders"] = renders - renders_before;
        state.counters["worst_ui_delay_ms"] =
            std::chrono::duration<double, std::milli>(worst).count();
    }
}

}  // namespace

BENCHMARK(BM_ShellFlood)
    ->Arg(30'000'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
