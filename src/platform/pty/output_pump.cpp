/*
 * Reads a descriptor until it ends, polling it together with a wake descriptor so another thread
 * can stop the loop. Each successful read goes out as one string through `deliver`, in order. A
 * closed or failing source, a wake-up and a refused chunk each end the loop with their own result.
 */
#include "platform/pty/output_pump.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace telmor::platform {

PumpEnd pump_output(int fd, int wake_fd, const std::function<bool(std::string)>& deliver) {
    std::array<char, pty_chunk_size> buffer{};
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wake_fd, POLLIN, 0}};
    while (true) {
        // Any poll failure other than an interrupt is treated as the end.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return PumpEnd::EndOfOutput;
        }
        // A wake-up wins over output still waiting to be read.
        if (fds[1].revents != 0)
            return PumpEnd::Stopped;
        if (fds[0].revents & POLLNVAL)
            return PumpEnd::EndOfOutput;
        // Events carrying none of these bits are ignored and poll runs again.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;

        // Hang-up and error also lead to a read, so output still buffered is delivered before the
        // read that gives 0 or fails.
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            if (!deliver(std::string(buffer.data(), static_cast<size_t>(n)))) {
                return PumpEnd::ReceiverGone;
            }
        } else if (n == 0) {
            return PumpEnd::EndOfOutput;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            // EIO from a terminal's controlling side means its other side has closed: the end.
            return PumpEnd::EndOfOutput;
        }
    }
}

}  // namespace telmor::platform
