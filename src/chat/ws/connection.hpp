#pragma once

#include <cstdint>

#include "base/runtime/task.hpp"
#include "chat/send/plan.hpp"
#include "chat/state/contexts.hpp"
#include "chat/ws/connection_machine.hpp"
#include "chat/ws/loop_transport.hpp"

namespace telmor::chat {

// Keeps one WebSocket to the agent open for the life of the window: dispatches its events,
// sends the heartbeat, pauses with back-off between attempts, returns to a live local socket
// and recovers the chat state after every disconnect. Never returns.
rt::Task<void> run_connection_loop(AppContext app, ChatStore store,
                                   ui::Signal<std::uint64_t> reload_generation,
                                   LoopTiming timing = {});
// The same over `transport`, which must outlive the loop.
rt::Task<void> run_connection_loop(AppContext app, ChatStore store,
                                   ui::Signal<std::uint64_t> reload_generation, LoopTiming timing,
                                   LoopTransport& transport);

// Finds the local agent or starts it (`transport`'s ensure_server) and points the client at its
// socket; when it cannot, the banner reads "Waiting for server..." and the client stays. The boot
// does this first, the connection loop again whenever the local agent it used is gone. True when
// the agent is ready.
rt::Task<bool> ensure_local_server(AppContext app, ChatStore store, LoopTransport& transport);

// Sends a chat turn over `handle` in a task of its own; the outcome is ignored.
void send_turn_detached(std::optional<api::WsHandle> handle, OutgoingTurn turn);

}  // namespace telmor::chat
