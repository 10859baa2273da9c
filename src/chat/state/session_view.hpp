#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "chat/state/contexts.hpp"
#include "ui/hooks.hpp"

namespace telmor::chat {

// A hook: what `pick(const SessionState*)` makes of the session's state (null when the session
// has none). The running component re-renders only when that value changes, not on every write
// to the session (a streamed chunk writes the session once per chunk). `pick` is taken from the
// first render; a changed `session_id` is followed.
template <typename Pick>
auto use_session_view(const ChatStore& store, const std::string& session_id, Pick pick) {
    using T = std::invoke_result_t<Pick&, const SessionState*>;
    const auto shown = ui::use_latest(session_id);
    const auto memo = ui::use_memo([store, shown, pick = std::move(pick)]() -> T {
        return pick(store.read_session(shown.read()));
    });
    return memo.read();
}

// Whether the session's turn is running.
inline bool use_session_streaming(const ChatStore& store, const std::string& session_id) {
    return use_session_view(store, session_id,
                            [](const SessionState* s) { return s != nullptr && s->is_streaming; });
}

}  // namespace telmor::chat
