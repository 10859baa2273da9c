/*
 * Lets a relaunched program wait for the process that launched it. The parent passes its pid in a
 * --wait-for-pid= argument, and the child parses it back and blocks until that process has ended
 * or a limit passes. wait_for_exit uses a pidfd where the kernel offers one and polls /proc
 * otherwise.
 */
#include "updater/predecessor.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <thread>
#include <vector>

namespace telmor::updater {

namespace {

constexpr std::string_view prefix = "--wait-for-pid=";

// Gone, or exited and waiting to be collected: either way its descriptors are closed.
bool gone_by_proc(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold ')' or spaces, so the state letter is found
    // from the last ')'. In "123 (a) b) S 1", it sits two characters past the final ')'.
    const auto close = text.rfind(')');
    // An unreadable or truncated stat file, as for a process that no longer exists, counts as
    // gone.
    if (close == std::string::npos || close + 2 >= text.size())
        return true;
    return text[close + 2] == 'Z' || text[close + 2] == 'X';
}

// For kernels without pidfd_open: /proc, looked at every few milliseconds.
bool poll_proc(pid_t pid, std::chrono::steady_clock::time_point until) {
    for (;;) {
        if (gone_by_proc(pid))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::string predecessor_argument(pid_t pid) {
    return std::string(prefix) + std::to_string(pid);
}

std::optional<pid_t> pid_argument(std::span<const std::string_view> args, std::string_view name) {
    for (auto arg : args) {
        if (!arg.starts_with(name))
            continue;
        const auto digits = arg.substr(name.size());
        pid_t pid = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // Trailing characters, overflow and pids 0 or 1 are rejected. Only the first argument with
        // the prefix is looked at, even when it is malformed.
        if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 1)
            return std::nullopt;
        return pid;
    }
    return std::nullopt;
}

std::optional<pid_t> predecessor_from_args(std::span<const std::string_view> args) {
    return pid_argument(args, prefix);
}

bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // ESRCH means there is no such process, which counts as ended.
        if (errno == ESRCH)
            return true;
        return poll_proc(pid, until);
    }
    // Readable once the whole thread group has exited.
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // A negative remaining time is clamped to 0, so poll returns at once instead of blocking
        // forever; after EINTR the poll restarts with the time then left.
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (n < 0 && errno == EINTR)
            continue;
        ended = n > 0;
        break;
    }
    ::close(fd);
    return ended;
}

std::optional<PredecessorWait> wait_for_predecessor(int argc, char** argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto pid = predecessor_from_args(args);
    // Waiting on its own pid would always run to the limit, so that case is refused.
    if (!pid || *pid == ::getpid())
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    PredecessorWait wait;
    wait.pid = *pid;
    wait.ended = wait_for_exit(*pid, predecessor_limit);
    wait.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return wait;
}

}  // namespace telmor::updater
