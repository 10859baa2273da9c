#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "base/runtime/channel.hpp"
#include "base/unique_fd.hpp"
#include "platform/pty/pty_input.hpp"

namespace telmor::platform {

struct PtySize {
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
};

class Pty;
// The running terminal, or the error text of the step that failed.
using PtyOrError = std::variant<std::unique_ptr<Pty>, std::string>;

// The user's shell in a new pseudo-terminal, read by a thread of its own.
//
// The shell is the user's SHELL (else /bin/bash), started without arguments in the given
// directory (else the home directory) with this process's environment, default signal
// dispositions and none of our other descriptors. Its output arrives on output() in chunks of
// 1 to 4096 bytes; the channel is closed once the shell's side has closed and every chunk is
// queued. A full channel holds the reader back, and with it the shell, instead of growing.
//
// Destroying the Pty hangs the shell up (SIGHUP, then SIGKILL if it lingers), stops the reader
// thread and collects the shell; a shell that ends by itself is collected as soon as it ends.
class Pty {
  public:
    static constexpr std::size_t output_capacity = 256;  // chunks
    using Output = rt::Channel<std::string>;

    static PtyOrError spawn(const std::string& working_dir, PtySize size);

    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    Output& output() { return output_; }
    // A new writer of the shell's input, independent of this object's lifetime; nothing when
    // the descriptor cannot be duplicated.
    std::shared_ptr<PtyInput> open_input() const;
    int pid() const { return pid_; }

  private:
    Pty(int pid, UniqueFd master, UniqueFd wake_read, UniqueFd wake_write);
    void start_reader();
    void read_until_end();

    int pid_;
    UniqueFd master_;
    UniqueFd wake_read_;
    UniqueFd wake_write_;
    std::atomic<bool> stop_{false};
    Output output_{output_capacity};
    std::thread reader_;
};

}  // namespace telmor::platform
