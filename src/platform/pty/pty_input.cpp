/*
 * Sends input bytes to a non-blocking terminal descriptor without ever blocking the caller.
 * write() hands bytes straight to the descriptor when nothing waits, and whatever the terminal
 * does not take goes to a bounded queue. A writer thread, started on the first such overflow,
 * drains that queue by polling the descriptor for room. An eventfd wakes that thread when bytes
 * are queued or when the destructor sets stop_. The queue, written_, closed_ and stop_ are only
 * touched under mutex_, and once closed_ is set every later write is refused.
 */
#include "platform/pty/pty_input.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace telmor::platform {

PtyInput::PtyInput(UniqueFd fd, std::size_t queue_limit)
    : fd_(std::move(fd)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      queue_limit_(queue_limit) {}

// stop_ is set under the lock before the wake, so the writer sees it at the top of its loop; with
// no writer started there is nothing to wake or join.
PtyInput::~PtyInput() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    if (writer_.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(wake_.get(), &one, sizeof one);
        writer_.join();
    }
}

std::size_t PtyInput::pending() const {
    std::lock_guard lock(mutex_);
    return queued();
}

// Writes what the terminal takes now; false once it has gone.
bool PtyInput::write_now(std::string_view& bytes) {
    // `bytes` is advanced in place, so the caller learns what is left; EAGAIN means the terminal
    // is full, which is not a failure, while a zero-byte write or any other error counts as gone.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            return false;
        }
    }
    return true;
}

// Compacts lazily: with 100 bytes queued and 60 written, 60 > 50 erases the front, while at 40
// written the offset is kept to avoid moving the tail on every partial write.
bool PtyInput::flush_queue() {
    std::string_view rest(queue_);
    rest.remove_prefix(written_);
    const bool open = write_now(rest);
    written_ = queue_.size() - rest.size();
    if (written_ == queue_.size() || !open) {
        queue_.clear();
        written_ = 0;
    } else if (written_ > queue_.size() / 2) {
        queue_.erase(0, written_);
        written_ = 0;
    }
    return open;
}

// Fails when the eventfd could not be made or the thread could not start; write then reports Full
// rather than queueing bytes nobody would send.
bool PtyInput::start_writer() {
    if (writer_.joinable())
        return true;
    if (!wake_.valid())
        return false;
    try {
        writer_ = std::thread([this] { write_as_read(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

InputWrite PtyInput::write(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    if (closed_)
        return InputWrite::Closed;
    // Only unwritten bytes count: with a 1 MiB limit and 800 KiB waiting, a 300 KiB write is
    // refused whole.
    if (queued() + bytes.size() > queue_limit_)
        return InputWrite::Full;
    // Nothing waiting: straight to the terminal, which usually takes it all.
    if (queued() == 0) {
        if (!write_now(bytes)) {
            closed_ = true;
            return InputWrite::Closed;
        }
        if (bytes.empty())
            return InputWrite::Queued;
    }
    if (!start_writer())
        return InputWrite::Full;
    queue_.append(bytes);
    lock.unlock();
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    return InputWrite::Queued;
}

void PtyInput::write_as_read() {
    // The descriptor asks for nothing while the queue is empty, yet poll still reports a hangup or
    // error on it.
    std::array<pollfd, 2> fds{pollfd{fd_.get(), 0, 0}, pollfd{wake_.get(), POLLIN, 0}};
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stop_ || closed_)
                return;
            fds[0].events = queued() > 0 ? POLLOUT : 0;
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Reading resets the eventfd counter, so the next poll blocks again.
        if (fds[1].revents != 0) {
            std::uint64_t count = 0;
            (void)!::read(wake_.get(), &count, sizeof count);
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            break;  // the shell's side has closed
        if (fds[0].revents & POLLOUT) {
            std::lock_guard lock(mutex_);
            if (!flush_queue()) {
                closed_ = true;
                return;
            }
        }
    }
    // Reached on a hangup or a poll error: queued bytes are dropped and later writes get Closed.
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
    written_ = 0;
}

}  // namespace telmor::platform
