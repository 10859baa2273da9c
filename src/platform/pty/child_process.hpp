#pragma once

#include <atomic>

namespace telmor::platform {

// Everything the child needs, prepared before the fork: between fork and exec a child of a
// threaded process may only make async-signal-safe calls, so it must not allocate.
struct ExecPlan {
    const char* program;  // path to execute
    char* const* argv;
    const char* directory;
    int error_fd;  // close-on-exec pipe: receives errno when the exec fails
    int fd_limit;  // highest descriptor count to sweep when close_range is unavailable
};

// Runs in the forked child. The shell gets default signal dispositions, an empty signal mask
// and none of our descriptors above standard error (log database, sockets, other terminals),
// then is executed in the plan's directory with our environment.
[[noreturn]] void exec_child(const ExecPlan& plan) noexcept;

// Descriptor count to sweep in exec_child's fallback; computed before forking.
int descriptor_sweep_limit() noexcept;

// Blocks until `pid` has ended and collects it, so no zombie is left. Once `stop` is set (the
// owner is going away; `wake_fd` becomes readable at the same time) the child is sent SIGHUP,
// as a closing terminal would, and SIGKILL if it is still there after a short grace period.
void reap_child(int pid, int wake_fd, const std::atomic<bool>& stop);

}  // namespace telmor::platform
