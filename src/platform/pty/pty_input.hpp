#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/unique_fd.hpp"

namespace telmor::platform {

enum class InputWrite {
    Queued,  // taken: written, or waiting until the terminal has room
    Full,    // refused whole: the queue would pass its bound
    Closed,  // refused: the terminal is known to have gone (a write failed, or it hung up
             // while input waited); a terminal takes writes silently for a while after its
             // shell has ended
};

// The input side of a pseudo-terminal: what is written reaches the shell as typed, in order.
// The terminal holds only a few kilobytes the shell has not read; what does not fit waits in a
// queue of `queue_limit` bytes, written by a thread of this object as the shell reads, so the
// caller is never blocked and nothing it was told was taken is dropped. Closing it (dropping the
// object) closes only this descriptor; the shell's lifetime belongs to its Pty.
class PtyInput {
  public:
    static constexpr std::size_t default_queue_limit = 1 << 20;

    // `fd` must be non-blocking.
    explicit PtyInput(UniqueFd fd, std::size_t queue_limit = default_queue_limit);
    ~PtyInput();
    PtyInput(const PtyInput&) = delete;
    PtyInput& operator=(const PtyInput&) = delete;

    // Takes all of `bytes` or nothing: a key's sequence is never split.
    InputWrite write(std::string_view bytes);
    // Taken, not yet written to the terminal.
    std::size_t pending() const;

  private:
    // With the mutex held.
    std::size_t queued() const { return queue_.size() - written_; }
    bool write_now(std::string_view& bytes);
    bool flush_queue();
    bool start_writer();
    void write_as_read();

    UniqueFd fd_;
    UniqueFd wake_;  // an eventfd: more to write, or stop
    const std::size_t queue_limit_;
    mutable std::mutex mutex_;
    std::string queue_;
    std::size_t written_ = 0;  // bytes at the front of queue_ already written
    bool closed_ = false;
    bool stop_ = false;
    std::thread writer_;
};

}  // namespace telmor::platform
