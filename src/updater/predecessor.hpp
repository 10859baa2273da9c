#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace telmor::updater {

// A relaunched program starts while the program that launched it is still ending. Until that one
// is gone it may hold what the new one claims at start (the automation port, the log database),
// so the new one is told whom to wait for and claims nothing before then.

// The argument naming the process to wait for.
std::string predecessor_argument(pid_t pid);

// The process named by such an argument among `args` (the program's name excluded); none when
// there is none or it is malformed.
std::optional<pid_t> predecessor_from_args(std::span<const std::string_view> args);

// The process id of the first argument starting with `name` ("--name="), as above.
std::optional<pid_t> pid_argument(std::span<const std::string_view> args, std::string_view name);

// Waits until process `pid` has ended, all of its threads gone and its descriptors closed (an
// exited process not yet collected by its parent has ended), at most `limit`. True when it
// ended or did not exist; false when the limit passed first.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

// What main() waited for, to be logged once logging runs.
struct PredecessorWait {
    pid_t pid = 0;
    bool ended = false;
    std::chrono::milliseconds took{0};
};

// Bounded: a process that never ends (or an id taken by another process meanwhile) delays the
// start, it does not stop it.
inline constexpr std::chrono::milliseconds predecessor_limit{20'000};

// The wait main() does before anything else, when its arguments name a predecessor.
std::optional<PredecessorWait> wait_for_predecessor(int argc, char** argv);

}  // namespace telmor::updater
