/*
 * Accessors on the engine's contexts. Most read through read(), so a calling render or effect
 * subscribes to those signals; session_writes and session_signal use peek() and subscribe to
 * nothing.
 */
#include "chat/state/contexts.hpp"

#include <algorithm>

namespace telmor::chat {

// True when any role equals "ops" or "developer" exactly; an empty list gives false.
bool AppContext::has_dev_role() const {
    const auto& list = roles.read();
    return std::any_of(list.begin(), list.end(),
                       [](const std::string& r) { return r == "ops" || r == "developer"; });
}

OptText AppContext::effective_path() const {
    // The worktree path wins only while use_worktree is on and a worktree is set; otherwise the
    // project path, which may itself be absent.
    if (use_worktree.read()) {
        if (const auto& worktree = worktree_path.read())
            return worktree;
    }
    return project_path.read();
}

StoreAccessImpl ChatStore::access() const {
    // Hands the store's signals and the shared session owner to the access object.
    return StoreAccessImpl(
        {session_states, request_sessions, error_banner, ws_connected, ws_handle, session_owner});
}

const SessionState* ChatStore::read_session(std::string_view session_id) const {
    const auto& map = session_states.read();
    auto it = map.find(session_id);
    // nullptr for an unknown session; otherwise a reference into that session's signal value.
    return it == map.end() ? nullptr : &it->second.read();
}

std::uint64_t ChatStore::session_writes(std::string_view session_id) const {
    const auto& map = session_states.peek();
    auto it = map.find(session_id);
    // An unknown session reports zero writes.
    return it == map.end() ? 0 : it->second.writes();
}

const std::string& ChatStore::read_draft(std::string_view session_id) const {
    return access().draft_signal(session_id).read();
}

Sig<SessionState> ChatStore::session_signal(std::string_view session_id) const {
    if (auto it = session_states.peek().find(session_id); it != session_states.peek().end()) {
        return it->second;
    }
    // A no-op edit creates the empty entry, which the second lookup then finds.
    access().edit_or_create_session(session_id, [](SessionState&) {});
    return session_states.peek().find(session_id)->second;
}

}  // namespace telmor::chat
