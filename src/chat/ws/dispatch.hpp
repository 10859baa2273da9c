#pragma once

#include <optional>

#include "chat/send/plan.hpp"
#include "chat/state/store_access.hpp"
#include "chat/ws/chat_event.hpp"
#include "chat/ws/connection_machine.hpp"

namespace telmor::chat {

struct DispatchResult {
    // False once the connection is gone (a Disconnected event): the loop leaves it at once.
    bool keep_connection = true;
    // The next queued text of a session whose turn ended, to send as a new turn.
    std::optional<OutgoingTurn> send;
};

// Applies one streamed event to the store. Events are matched to their session by request id;
// those of a request that is no longer the session's running turn (cancelled, or ended) never
// touch a message or a later turn: while the session is idle a late part only sets the status
// line, a late done or error retires its request, and the next queued text is started.
DispatchResult dispatch_event(StoreAccess& store, const ChatEvent& event);

// How the connection loop treats an event before dispatching it.
IncomingKind classify_incoming(const ChatEvent& event);

}  // namespace telmor::chat
