#include "chat/state/session_state.hpp"

#include <atomic>

namespace telmor::chat {

std::uint64_t next_message_revision() {
    // Messages may be built off the UI thread; only uniqueness matters.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace telmor::chat
