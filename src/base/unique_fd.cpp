#include "base/unique_fd.hpp"

#include <unistd.h>

namespace telmor {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0) {
        // Linux releases the descriptor even when close reports EINTR; retrying could close
        // a descriptor another thread has just been given.
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace telmor
