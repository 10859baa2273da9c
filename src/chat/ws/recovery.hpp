#pragma once

#include <cstddef>

#include "chat/state/store_access.hpp"

namespace telmor::chat {

// Ends every streaming turn after the connection was lost ("Disconnected"); their queued texts
// go back into each session's draft. Returns how many queued texts were returned in all.
std::size_t recover_stuck_streams_raw(StoreAccess& store);

// Forgets every request after a new connection: events of earlier requests are ignored.
void cleanup_on_reconnect_raw(StoreAccess& store);

}  // namespace telmor::chat
