#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace telmor::platform {

// The most one read takes from the terminal, and so the largest chunk handed on.
inline constexpr std::size_t pty_chunk_size = 4096;

enum class PumpEnd {
    EndOfOutput,   // end of file, or the other side closed (EIO), or a read error
    Stopped,       // something was written to the wake descriptor
    ReceiverGone,  // `deliver` refused a chunk
};

// Reads `fd` (which may be non-blocking) and hands each read, 1 to pty_chunk_size bytes, to
// `deliver` in order. Interrupted and would-block reads are retried; only the end of output,
// a real error, a wake-up or a refused chunk ends the loop.
PumpEnd pump_output(int fd, int wake_fd, const std::function<bool(std::string)>& deliver);

}  // namespace telmor::platform
