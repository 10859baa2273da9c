#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/ws_decode.hpp"
#include "base/json.hpp"
#include "base/runtime/channel.hpp"
#include "base/runtime/task.hpp"
#include "util/result.hpp"

namespace boost::asio::ssl {
class context;
}

namespace telmor::api {

using util::Result;

inline constexpr size_t ws_outgoing_capacity = 64;
inline constexpr size_t ws_incoming_capacity = 256;

// The sending side of one chat connection. Copies share the outgoing queue; once every copy is
// gone the writer sends what is queued and ends. After the writer has ended (the peer went
// away, or the connection was left) every operation fails with "WebSocket send channel closed".
// Success means queued, not sent; a full queue makes the caller wait.
class WsHandle {
  public:
    WsHandle() = default;  // not connected: every operation fails

    rt::Task<Result<void>> send_message(std::string session_id, std::string message,
                                        std::string message_id, std::vector<Json> attachments,
                                        std::string request_id) const;
    rt::Task<Result<void>> cancel(std::string request_id) const;
    rt::Task<Result<void>> ping() const;

    // The same connection.
    friend bool operator==(const WsHandle& a, const WsHandle& b) { return a.out_ == b.out_; }

  private:
    friend struct WsConnector;
    struct Outgoing;
    explicit WsHandle(std::shared_ptr<Outgoing> out) : out_(std::move(out)) {}
    std::shared_ptr<Outgoing> out_;
};

// The receiving side: decoded events in order, Connected first, Disconnected last, then the
// end. Dropping it leaves the connection: the socket is closed and both tasks end.
class WsEvents {
  public:
    WsEvents() = default;  // not connected: ended from the start
    WsEvents(WsEvents&&) noexcept = default;
    WsEvents& operator=(WsEvents&&) noexcept = default;
    WsEvents(const WsEvents&) = delete;
    WsEvents& operator=(const WsEvents&) = delete;

    // The next event; none once the connection has ended and every event was taken.
    rt::Task<std::optional<ChatEvent>> receive() const;
    // The next event, or DeadlineReached when `deadline` comes first; an event is never lost
    // to the deadline.
    rt::Task<rt::Channel<ChatEvent>::Receipt> receive_until(
        std::chrono::steady_clock::time_point deadline) const;
    std::optional<ChatEvent> try_receive() const;

  private:
    friend struct WsConnector;
    struct State;
    explicit WsEvents(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

struct WsConnection {
    WsHandle handle;
    WsEvents events;
};

struct WsConnectOptions {
    // For the whole opening: connection, TLS and the WebSocket handshake.
    std::chrono::milliseconds handshake_timeout{15000};
    // For wss URLs; the process-wide system-trust context when null.
    std::shared_ptr<boost::asio::ssl::context> tls;
};

// Opens the chat WebSocket: "unix://<path>" over the local socket (the request targets
// ws://localhost/api/ws), any other URL over TCP, with TLS for wss. Fails with
// "Unix WS connect failed: ", "WS handshake failed: " or "WebSocket connect failed: " and the
// cause.
rt::Task<Result<WsConnection>> connect(std::string url, WsConnectOptions options = {});

}  // namespace telmor::api
