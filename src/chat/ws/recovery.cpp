/*
 * Recovers the store around connection changes. After a loss, every session still streaming has
 * its turn ended at one shared timestamp, with a warning per session and another when queued texts
 * go back, and the counts end_turn_on_disconnect returns are summed. On reconnect every request is
 * forgotten.
 */
#include "chat/ws/recovery.hpp"

#include "base/log/logger.hpp"
#include "chat/state/mutations.hpp"

namespace telmor::chat {
namespace {
constexpr const char* kTarget = "telmor::chat::ws::recovery";
}

std::size_t recover_stuck_streams_raw(StoreAccess& store) {
    std::size_t dropped_total = 0;
    // Taken once, so every recovered session ends its turn at the same time.
    const auto now = now_ms();
    auto streaming = [](const SessionState& state) { return state.is_streaming; };
    store.edit_each_session(streaming, [&](const std::string& session_id, SessionState& state) {
        if (!state.queued.empty()) {
            LOG_WARN(kTarget, "Returning queued messages to the draft after disconnect",
                     log::field("session_id", session_id),
                     log::field("returned", state.queued.size()));
        }
        LOG_WARN(kTarget, "Recovering stuck stream after disconnect",
                 log::field("session_id", session_id));
        dropped_total += end_turn_on_disconnect(state, now);
    });
    return dropped_total;
}

void cleanup_on_reconnect_raw(StoreAccess& store) {
    store.forget_all_requests();
}

}  // namespace telmor::chat
