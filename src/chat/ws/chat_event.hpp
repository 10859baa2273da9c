#pragma once

#include "api/ws_decode.hpp"

namespace telmor::chat {

// The decoded WebSocket events, as the agent client delivers them.
namespace event = api::events;
using ChatEvent = api::ChatEvent;

}  // namespace telmor::chat
