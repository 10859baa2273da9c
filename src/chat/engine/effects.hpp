#pragma once

#include <cstdint>

#include "base/runtime/task.hpp"
#include "chat/state/contexts.hpp"
#include "chat/ws/connection_machine.hpp"
#include "chat/ws/loop_transport.hpp"

namespace telmor::chat {

// The engine's main task: finds or starts the local agent, loads the initial data, ends the
// start-up state, then keeps the WebSocket connected. Never returns.
rt::Task<void> run_boot(AppContext app, ChatStore store,
                        ui::Signal<std::uint64_t> reload_generation, LoopTiming timing = {});
// The same over `transport`, which must outlive the task.
rt::Task<void> run_boot(AppContext app, ChatStore store,
                        ui::Signal<std::uint64_t> reload_generation, LoopTiming timing,
                        LoopTransport& transport);

// After a reconnect: waits for the agent to answer its health check (five checks, the n-th
// after n × 500 ms), then loads the initial data again (also when it never answered).
rt::Task<void> run_recovery_reload(std::uint64_t generation, AppContext app, ChatStore store);

}  // namespace telmor::chat
