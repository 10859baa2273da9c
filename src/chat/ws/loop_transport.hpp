#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "api/ws_connection.hpp"
#include "base/runtime/channel.hpp"
#include "base/runtime/task.hpp"
#include "base/runtime/timers.hpp"
#include "chat/ws/chat_event.hpp"
#include "chat/ws/connection_machine.hpp"
#include "util/result.hpp"

// The connection loop's I/O: opening the WebSocket, its events and pings, the pause between
// attempts and the look for the local agent. An interface so the loop can also run against a
// scripted connection.
namespace telmor::chat {

// One open chat connection. Dropping it leaves the connection.
class LoopConnection {
  public:
    virtual ~LoopConnection() = default;

    // The sending side, kept in the store for sending turns.
    virtual api::WsHandle handle() const = 0;
    // The next event (none once the connection has ended), or DeadlineReached when `deadline`
    // comes first; an event is never lost to the deadline.
    virtual rt::Task<rt::Channel<ChatEvent>::Receipt> receive_until(
        rt::Clock::time_point deadline) = 0;
    // Queues a heartbeat ping; false when the connection can no longer send.
    virtual rt::Task<bool> ping() = 0;
};

class LoopTransport {
  public:
    virtual ~LoopTransport() = default;

    virtual rt::Task<util::Result<std::unique_ptr<LoopConnection>>> connect(std::string url) = 0;
    virtual rt::Task<void> sleep_for(std::chrono::milliseconds duration) = 0;
    // The local agent's socket file, if there is one, and whether it accepts a connection.
    virtual rt::Task<LocalSocketProbe> probe_local_socket() = 0;
    // Finds the live local agent or starts it and waits for its socket (api::ensure_server).
    virtual rt::Task<util::Result<std::string>> ensure_server() = 0;
};

// The agent's WebSocket, the runtime's timers and the local agent's socket file.
std::unique_ptr<LoopTransport> agent_transport();

}  // namespace telmor::chat
