/*
 * Starts a program detached by forking twice: the intermediate child starts a new session, forks
 * the real child and exits, so the parent reaps only the intermediate child. Two close-on-exec
 * pipes report back: one carries the real child's pid or the failed fork's errno, the other an
 * errno only when exec fails, and reaches EOF when exec succeeds. The path and the argument and
 * environment arrays are built before forking.
 */
#include "api/spawn_detached.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace telmor::api {

namespace {

using util::fail;

// RAII for the descriptors the parent holds.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Resolved before forking: between fork and exec only async-signal-safe calls are allowed.
std::string resolve(const std::string& program, const SpawnEnvironment& environment) {
    // A name with a slash is used as given, relative or absolute.
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = environment.get("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // `<=` lets a trailing colon yield a final empty entry; empty entries mean the current
    // directory, so PATH "/a::/b" tries /a/x, ./x, then /b/x.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    // Empty when no entry holds a regular executable file; the caller reports ENOENT.
    return {};
}

void write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// True when exactly `size` bytes came; false at EOF before that.
bool read_all(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Runs in the real child: closes every descriptor from 3 upward except `keep`, leaving stdin,
// stdout and stderr. With keep 5 the ranges 3..4 and 6 upward are closed; keep below 3 closes
// everything from 3; keep 3 needs only the upper range.
void close_other_fds(int keep) {
    // close_range first; the loop serves kernels without it.
    bool done = keep < 3
                    ? ::syscall(SYS_close_range, 3U, ~0U, 0U) == 0
                    : (keep == 3 || ::syscall(SYS_close_range, 3U, unsigned(keep - 1), 0U) == 0) &&
                          ::syscall(SYS_close_range, unsigned(keep + 1), ~0U, 0U) == 0;
    if (done)
        return;
    struct rlimit lim {};
    // The fallback loop stops at the soft limit, or at 65536 when that is unbounded or larger.
    int max = (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
                  ? int(lim.rlim_cur)
                  : 65536;
    if (max > 65536)
        max = 65536;
    for (int fd = 3; fd < max; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

}  // namespace

SpawnEnvironment SpawnEnvironment::current() {
    SpawnEnvironment environment;
    for (char** variable = environ; variable && *variable; ++variable)
        environment.variables.emplace_back(*variable);
    return environment;
}

const char* SpawnEnvironment::get(std::string_view name) const {
    for (const auto& variable : variables) {
        // The length check makes `variable[name.size()]` valid and demands '=' right after the
        // name, so PATH does not match PATHX=...; the result points into the stored string and
        // lives as long as this environment.
        if (variable.size() > name.size() && variable[name.size()] == '=' &&
            std::string_view(variable).starts_with(name))
            return variable.c_str() + name.size() + 1;
    }
    return nullptr;
}

util::Result<pid_t> spawn_detached(const std::string& program,
                                   const std::vector<std::string>& args) {
    return spawn_detached(program, args, SpawnEnvironment::current());
}

util::Result<pid_t> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                   const SpawnEnvironment& environment) {
    const std::string path = resolve(program, environment);
    if (path.empty())
        return fail(std::strerror(ENOENT));

    std::vector<char*> envp;
    for (const auto& variable : environment.variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    std::vector<char*> argv;
    // argv[0] is the program as given, not the resolved path.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Two pipes, one writer each, so their messages cannot interleave: the intermediate child
    // sends the real child's pid (and, if that fork failed, its errno); the real child sends its
    // errno only if exec failed, and its pipe reaches EOF when exec closes it.
    int pid_fds[2];
    // O_CLOEXEC lets the exec close the real child's write end, which is how the parent learns
    // that exec succeeded.
    if (::pipe2(pid_fds, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));
    Fd pid_read(pid_fds[0]);
    Fd pid_write(pid_fds[1]);
    int exec_fds[2];
    if (::pipe2(exec_fds, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));
    Fd exec_read(exec_fds[0]);
    Fd exec_write(exec_fds[1]);

    const pid_t child = ::fork();
    if (child < 0)
        return fail(std::strerror(errno));
    if (child == 0) {
        // Intermediate child: a new session, then the real child, then leave at once so the
        // real child is adopted by init (or the nearest subreaper) instead of staying ours.
        ::setsid();
        const pid_t grandchild = ::fork();
        // Only the intermediate child enters here: grandchild is the real child's pid, or -1 with
        // errno saved before any write.
        if (grandchild != 0) {
            const int error = errno;
            write_all(pid_fds[1], &grandchild, sizeof grandchild);
            if (grandchild < 0)
                write_all(pid_fds[1], &error, sizeof error);
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
            if (devnull > STDERR_FILENO)
                ::close(devnull);
        }
        // Closes the pid pipe among the rest, keeping only the exec pipe's write end.
        close_other_fds(exec_fds[1]);
        ::execve(path.c_str(), argv.data(), envp.data());
        const int error = errno;
        write_all(exec_fds[1], &error, sizeof error);
        ::_exit(127);
    }

    // The parent must drop its own write ends, or the reads below would never see EOF.
    pid_write.reset();
    exec_write.reset();
    int status = 0;
    // Reaps the intermediate child, which exits right after its report, retrying when a signal
    // interrupts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t pid = -1;
    int error = 0;
    if (!read_all(pid_read.get(), &pid, sizeof pid))
        return fail("the start-up helper ended early");
    if (pid < 0) {
        if (read_all(pid_read.get(), &error, sizeof error))
            return fail(std::strerror(error));
        return fail("the start-up helper could not fork");
    }
    // After a successful exec every write end is closed, so EOF makes read_all false and the pid
    // is returned; a failed exec delivers its errno, so ENOENT becomes that error's text.
    if (read_all(exec_read.get(), &error, sizeof error))
        return fail(std::strerror(error));
    return pid;
}

}  // namespace telmor::api
