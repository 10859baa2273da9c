#pragma once

#include <string_view>

#include "platform/pty/unique_fd.hpp"

namespace telmor::platform {

// The input side of a pseudo-terminal: what is written reaches the shell as typed. Closing it
// (dropping the object) closes only this descriptor; the shell's lifetime belongs to its Pty.
class PtyInput {
  public:
    explicit PtyInput(UniqueFd fd) : fd_(std::move(fd)) {}

    // Writes all of `bytes`. False when the terminal has gone or its input queue is full (the
    // shell is not reading); the caller is never blocked.
    bool write_all(std::string_view bytes);

  private:
    UniqueFd fd_;
};

}  // namespace telmor::platform
