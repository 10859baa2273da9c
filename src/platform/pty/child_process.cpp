/*
 * Both sides of the shell process. Before the fork the parent computes a descriptor sweep limit.
 * In the child, exec_child restores default signals, closes inherited descriptors except the
 * close-on-exec error pipe, changes directory and execs; on failure it writes errno to that pipe
 * and exits with 127. In the parent, reap_child waits for the child to end. It wakes on a process
 * descriptor when one is available and polls every 10 ms otherwise; once stop is set it sends
 * SIGHUP and then SIGKILL.
 */
#include "platform/pty/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace telmor::platform {

namespace {

// Time between SIGHUP and SIGKILL while stopping.
constexpr auto hangup_grace = std::chrono::milliseconds(500);
// Without a process descriptor to wait on, the child's end is checked at this pace.
constexpr int poll_fallback_ms = 10;

// Calls close_range directly. An empty range (first > last) counts as done; false means the call
// is missing or failed, and the caller then closes descriptors one by one.
bool close_range_from(unsigned first, unsigned last) noexcept {
#ifdef SYS_close_range
    if (first > last)
        return true;
    return ::syscall(SYS_close_range, first, last, 0U) == 0;
#else
    (void)first;
    (void)last;
    return false;
#endif
}

// With keep 5 this closes 3 to 4 and 6 upward; with keep below 3 it closes everything from 3.
void close_inherited_descriptors(int keep, int fd_limit) noexcept {
    // `keep` closes itself at exec; it carries exec's errno back if exec fails.
    bool done = keep >= 3 ? close_range_from(3, static_cast<unsigned>(keep) - 1) &&
                                close_range_from(static_cast<unsigned>(keep) + 1, ~0U)
                          : close_range_from(3, ~0U);
    if (done)
        return;
    // Slow path, bounded by the limit computed before the fork.
    for (int fd = 3; fd < fd_limit; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

// Ignored dispositions and the signal mask both survive exec, so the shell would inherit them
// without this reset.
void reset_signals() noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP)
            continue;
        ::sigaction(sig, &action, nullptr);  // fails harmlessly for numbers that are no signal
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The descriptor becomes readable when the process ends; -1 means none, which reap_child answers
// with timed polling.
int open_process_fd(int pid) noexcept {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Stops at the first read that gives nothing, which needs a non-blocking descriptor.
void drain(int fd) noexcept {
    char sink[64];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
}

}  // namespace

// Unlimited or unreadable limits fall back to 65536, and larger limits are capped there; a limit
// of 1024 gives 1024.
int descriptor_sweep_limit() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 65536;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
}

void exec_child(const ExecPlan& plan) noexcept {
    reset_signals();
    close_inherited_descriptors(plan.error_fd, plan.fd_limit);
    // The directory was checked before the fork; if it vanished since, the shell starts where it
    // is.
    (void)::chdir(plan.directory);
    ::execve(plan.program, plan.argv, environ);
    // errno is saved before write, which could change it.
    int error = errno;
    (void)!::write(plan.error_fd, &error, sizeof error);
    ::_exit(127);
}

// The loop ends only when the child is collected, reported missing, or killed and waited for.
void reap_child(int pid, int wake_fd, const std::atomic<bool>& stop) {
    int process_fd = open_process_fd(pid);
    bool hung_up = false;
    auto kill_at = std::chrono::steady_clock::time_point::max();
    while (true) {
        int status = 0;
        // WNOHANG keeps the loop free to notice stop and the kill deadline.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD: collected by someone else, or SIGCHLD is ignored and the kernel did it.
        if (r == pid || (r < 0 && errno != EINTR))
            break;

        auto now = std::chrono::steady_clock::now();
        // SIGHUP is sent once, and the grace deadline starts then.
        if (stop.load() && !hung_up) {
            ::kill(pid, SIGHUP);
            hung_up = true;
            kill_at = now + hangup_grace;
        }
        // After the grace period the wait blocks, since SIGKILL cannot be caught.
        if (now >= kill_at) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }

        // -1 waits for a wake or the process descriptor. After the hangup, poll waits at most
        // until the deadline, and at least 1 ms, so 0.4 ms left still gives a timeout of 1.
        int timeout = -1;
        if (hung_up) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - now);
            timeout = static_cast<int>(std::max<long long>(1, left.count()));
        }
        if (process_fd < 0)
            timeout = timeout < 0 ? poll_fallback_ms : std::min(timeout, poll_fallback_ms);
        // With no process descriptor, only the wake entry is passed to poll.
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {process_fd, POLLIN, 0}};
        ::poll(fds, process_fd >= 0 ? 2 : 1, timeout);
        // Emptying the wake pipe keeps it from ending every later poll at once.
        if (fds[0].revents & POLLIN)
            drain(wake_fd);
    }
    if (process_fd >= 0)
        ::close(process_fd);
}

}  // namespace telmor::platform
