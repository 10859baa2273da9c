#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/runtime/task.hpp"
#include "platform/pty/pty.hpp"

namespace telmor::terminal {

struct ShellStarted {
    std::shared_ptr<platform::PtyInput> input;
    int pid = 0;
};

// What a running shell reports to its owner, always on the UI thread.
struct ShellEvents {
    std::function<void(ShellStarted)> on_started;
    std::function<void(std::string html)> on_screen;          // after every batch of output
    std::function<void(const std::string& error)> on_failed;  // the shell could not start
    std::function<void()> on_ended;  // after the last batch has been rendered
};

// How much output one batch may take before the screen is rendered and the UI loop gets its
// turn, so a shell that prints without pause cannot hold the UI thread. About one frame: the
// page then gets at most some sixty screens a second however fast the shell prints.
struct DrainLimits {
    std::size_t max_bytes = 1 << 20;
    std::chrono::steady_clock::duration max_time = std::chrono::milliseconds(16);
};

// Runs a shell of `size` in `working_dir` (see platform::Pty) until it ends: feeds its output to
// a screen emulator of the same size and reports the rendered screen after every batch. The
// shell belongs to the task: cancelling the task hangs the shell up and collects it.
rt::Task<void> run_shell(std::string working_dir, platform::PtySize size, ShellEvents events,
                         DrainLimits limits = {});

}  // namespace telmor::terminal
