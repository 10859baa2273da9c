#include "chat/state/session_state.hpp"

#include <atomic>

namespace telmor::chat {

std::uint64_t next_message_revision() {
    // Messages may be built off the UI thread; only uniqueness matters.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace telmor::chat

namespace telmor::chat {

void MessageEdits::record(std::uint64_t write, std::size_t index) {
    if (recent_.size() == kKept)
        recent_.erase(recent_.begin());
    recent_.push_back({write, index});
}

std::optional<std::vector<std::size_t>> MessageEdits::since(std::uint64_t seen,
                                                            std::uint64_t now) const {
    if (now < seen)
        return std::nullopt;
    std::vector<std::size_t> changed;
    if (now == seen)
        return changed;
    // Every write in (seen, now] must be here, in order.
    std::uint64_t expected = now;
    for (auto it = recent_.rbegin(); it != recent_.rend() && expected > seen; ++it) {
        if (it->write != expected)
            return std::nullopt;
        if (it->index != kNoMessage)
            changed.push_back(it->index);
        --expected;
    }
    if (expected != seen)
        return std::nullopt;
    return changed;
}

}  // namespace telmor::chat
