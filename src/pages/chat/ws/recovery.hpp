#pragma once

#include <cstddef>

#include "pages/chat/state/store_access.hpp"

namespace telmor::chat {

// Ends every streaming turn after the connection was lost ("Disconnected"), dropping their
// queued texts. Returns how many queued texts were dropped in all.
std::size_t recover_stuck_streams_raw(StoreAccess& store);

// Forgets every request after a new connection: events of earlier requests are ignored.
void cleanup_on_reconnect_raw(StoreAccess& store);

}  // namespace telmor::chat
