/*
 * Starts the user's shell on a pseudo-terminal and owns it. spawn resolves the program, makes an
 * exec-error pipe and a wake pipe, and forks with forkpty; the child goes to exec_child. The
 * parent learns whether exec succeeded from the error pipe, builds the Pty and starts a reader
 * thread. That thread pumps terminal output into output_, closes it, then reaps the shell. The
 * destructor sets stop_, writes to the wake pipe and closes output_, which ends the pump and
 * speeds the reaping, then joins the thread.
 */
#include "platform/pty/pty.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/pty/child_process.hpp"
#include "platform/pty/output_pump.hpp"
#include "platform/pty/shell_program.hpp"

namespace telmor::platform {

namespace {

std::string error_text(int error) {
    return std::system_category().message(error);
}

// The ends are owned by the UniqueFds only when pipe2 succeeds.
bool make_pipe(UniqueFd& read_end, UniqueFd& write_end, int flags) {
    int fds[2];
    if (::pipe2(fds, flags) != 0)
        return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// errno sent by a child whose exec failed; 0 once exec has closed the pipe.
int read_exec_error(int fd) {
    int error = 0;
    ssize_t n;
    do {
        n = ::read(fd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void collect(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

PtyOrError Pty::spawn(const std::string& working_dir, PtySize size) {
    const std::string program = shell_program(std::getenv("SHELL"));
    const std::string directory = start_directory(working_dir);
    auto path = resolve_program(program, directory, std::getenv("PATH"));
    if (!path)
        return missing_program_error(program);

    UniqueFd exec_error_read, exec_error_write, wake_read, wake_write;
    // Close-on-exec makes a successful exec close the error pipe. The wake pipe is non-blocking so
    // drain can empty it.
    if (!make_pipe(exec_error_read, exec_error_write, O_CLOEXEC) ||
        !make_pipe(wake_read, wake_write, O_CLOEXEC | O_NONBLOCK)) {
        return error_text(errno);
    }

    // argv is built before the fork, because the child may not allocate.
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    const ExecPlan plan{path->c_str(), argv, directory.c_str(), exec_error_write.get(),
                        descriptor_sweep_limit()};
    struct winsize window {};
    window.ws_row = size.rows;
    window.ws_col = size.cols;

    int master_fd = -1;
    pid_t pid = ::forkpty(&master_fd, nullptr, nullptr, &window);
    if (pid < 0)
        return error_text(errno);
    if (pid == 0)
        exec_child(plan);

    UniqueFd master(master_fd);
    // The parent must close its write end; otherwise read_exec_error would never see end of file.
    exec_error_write.reset();
    // Other children we start must not inherit the terminal; the reader polls, so the shared
    // description may be non-blocking, which also keeps key writes from ever blocking the UI.
    ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);

    // A failed exec has already exited with 127, so the child is collected before the error is
    // returned.
    if (int error = read_exec_error(exec_error_read.get()); error != 0) {
        collect(pid);
        return error_text(error);
    }

    std::unique_ptr<Pty> pty(
        new Pty(pid, std::move(master), std::move(wake_read), std::move(wake_write)));
    try {
        pty->start_reader();
    } catch (const std::system_error& e) {
        return std::string(e.what());  // the destructor hangs up and collects the shell
    }
    return pty;
}

Pty::Pty(int pid, UniqueFd master, UniqueFd wake_read, UniqueFd wake_write)
    : pid_(pid),
      master_(std::move(master)),
      wake_read_(std::move(wake_read)),
      wake_write_(std::move(wake_write)) {}

void Pty::start_reader() {
    // The thread uses this object; the destructor joins it before members are destroyed.
    reader_ = std::thread([this] { read_until_end(); });
}

void Pty::read_until_end() {
    // A refused send, for example once output_ is closed, ends the pump with ReceiverGone.
    pump_output(master_.get(), wake_read_.get(),
                [this](std::string chunk) { return output_.blocking_send(std::move(chunk)); });
    output_.close();
    // The wake descriptor is reused here, so a stop that arrives after the pump ended still wakes
    // the reaper.
    reap_child(pid_, wake_read_.get(), stop_);
}

Pty::~Pty() {
    // stop_ is set before the wake byte so whichever loop wakes sees it.
    stop_.store(true);
    char byte = 1;
    (void)!::write(wake_write_.get(), &byte, 1);
    output_.close();  // frees a reader waiting for room
    if (reader_.joinable()) {
        reader_.join();
    } else {
        reap_child(pid_, wake_read_.get(), stop_);
    }
}

std::shared_ptr<PtyInput> Pty::open_input() const {
    // The duplicate shares the master's open file description, so it is non-blocking as well and
    // stays open however long the input object outlives the Pty.
    int fd = ::fcntl(master_.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::make_shared<PtyInput>(UniqueFd(fd));
}

}  // namespace telmor::platform
