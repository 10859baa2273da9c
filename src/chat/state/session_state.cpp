/*
 * Implements the per-session bookkeeping. A global counter hands out message stamps. MessageEdits
 * is a short log of which message each recent write touched, and MessageIds is a counted id cache
 * that the mutations keep in step by reporting each insert or erase. When either one loses track
 * it falls back: since returns none, and MessageIds rebuilds its counts on the next lookup.
 */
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

void MessageEdits::keep(Edit edit) {
    // At 64 entries the oldest is dropped, so since can only explain writes among the last 64.
    if (recent_.size() == kKept)
        recent_.erase(recent_.begin());
    recent_.push_back(edit);
}

void MessageEdits::record(std::uint64_t write, std::size_t index) {
    keep({write, index, false});
}

void MessageEdits::record_inserted(std::uint64_t write, std::size_t index) {
    keep({write, index, true});
}

// Walks newest first, expecting writes now, now-1, and so on down to seen+1, with no gaps.
// Example: seen 5 and now 7 need the last two entries to be writes 7 and 6; a log ending 7, 5
// gives none. An entry holding kNoMessage counts as a write but reports no index.
std::optional<MessageChanges> MessageEdits::since(std::uint64_t seen, std::uint64_t now) const {
    if (now < seen)
        return std::nullopt;
    MessageChanges changes;
    if (now == seen)
        return changes;
    // Every write in (seen, now] must be here, in order.
    std::uint64_t expected = now;
    for (auto it = recent_.rbegin(); it != recent_.rend() && expected > seen; ++it) {
        if (it->write != expected)
            return std::nullopt;
        if (it->inserted)
            changes.inserted.push_back(it->index);
        else if (it->index != kNoMessage)
            changes.changed.push_back(it->index);
        --expected;
    }
    // The log ran out before reaching `seen`, so older writes cannot be accounted for.
    if (expected != seen)
        return std::nullopt;
    return changes;
}

}  // namespace telmor::chat

namespace telmor::chat {

bool MessageIds::contains(const std::vector<UiMessage>& messages, std::string_view id) const {
    // A length mismatch means the counts describe another list, so they are rebuilt from scratch.
    // Duplicate ids are counted, so erasing one copy keeps the id known.
    if (indexed_ != messages.size()) {
        counts_.clear();
        counts_.reserve(messages.size());
        for (const auto& m : messages)
            ++counts_[m.id];
        entries_indexed_ += messages.size();
        indexed_ = messages.size();
    }
    return counts_.find(id) != counts_.end();
}

void MessageIds::inserted(const std::vector<UiMessage>& messages, std::size_t at) {
    // Not indexed yet (or the list changed unseen): the next lookup indexes it whole.
    if (indexed_ + 1 != messages.size() || at >= messages.size()) {
        indexed_ = kStale;
        return;
    }
    ++counts_[messages[at].id];
    indexed_ = messages.size();
}

void MessageIds::erased(const std::vector<UiMessage>& messages, const std::string& id) {
    const auto it = counts_.find(id);
    // The list must be exactly one shorter than what was indexed, and the id must be counted;
    // otherwise the next lookup rebuilds.
    if (indexed_ != messages.size() + 1 || it == counts_.end()) {
        indexed_ = kStale;
        return;
    }
    if (--it->second == 0)
        counts_.erase(it);
    indexed_ = messages.size();
}

}  // namespace telmor::chat
