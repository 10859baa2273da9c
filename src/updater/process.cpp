/*
 * Runs an external program to completion and captures its standard output and error. run_program
 * makes two close-on-exec pipes and has posix_spawnp wire /dev/null and the pipes' write ends to
 * descriptors 0, 1 and 2. It then closes its own write ends, drains both pipes with poll, and
 * reaps the child. Pipe and SpawnActions release their resources when they go out of scope, on
 * every return path.
 */
#include "updater/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace telmor::updater {

namespace {

class Pipe {
  public:
    Pipe() {
        // O_CLOEXEC keeps these descriptors out of other spawned programs; dup2 in the child makes
        // copies without the flag.
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return fds_[0] >= 0; }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close(fds_[0]); }
    void close_write() { close(fds_[1]); }

  private:
    static void close(int& fd) {
        if (fd >= 0)
            ::close(fd);
        // Resetting to -1 makes a second close, such as the destructor after close_write, do
        // nothing.
        fd = -1;
    }
    int fds_[2];
};

class SpawnActions {
  public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

// Reads both pipes until both close, so a chatty program never blocks on a full pipe.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[8192];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // A stream set to -1 after end-of-file is skipped here, and poll ignores negative
            // descriptors too.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero is end-of-file; a read error other than EINTR also ends that stream.
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
}

}  // namespace

util::Result<ProgramRun> run_program(const std::string& program,
                                     const std::vector<std::string>& args) {
    Pipe out;
    Pipe err;
    if (!out.ok() || !err.ok())
        return util::fail(std::strerror(errno));
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out.write_end(), 1);
    ::posix_spawn_file_actions_adddup2(actions.get(), err.write_end(), 2);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned =
        ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (spawned != 0)
        return util::fail(std::strerror(spawned));
    // The parent's write ends must be closed, or the pipes never report end-of-file and drain
    // waits forever.
    out.close_write();
    err.close_write();

    ProgramRun run;
    drain(out.read_end(), err.read_end(), run.out, run.err);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal leaves exit_status at -1 and succeeded false.
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
        run.succeeded = run.exit_status == 0;
    }
    return run;
}

}  // namespace telmor::updater
