#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The connection loop's decisions as a plain state machine: the boot task feeds it what
// happened (connected, an event, a heartbeat tick, a pause over...) and carries out the
// commands it answers with. Sockets, timers and the store stay with the caller.
namespace telmor::chat {

struct LoopTiming {
    std::chrono::milliseconds first_backoff{2000};
    std::chrono::milliseconds max_backoff{5000};
    std::chrono::milliseconds local_backoff{500};  // after switching back to the local socket
    std::chrono::milliseconds heartbeat{15000};
    std::uint32_t stale_after_pings = 3;
};

namespace loop {
// Ask the machine to attempt(url) with the current client's WebSocket URL.
struct Attempt {};
struct Connect {
    std::string url;
};
// Store the new connection's handle and mark the store connected.
struct UseConnection {};
struct SetBanner {
    std::optional<std::string> text;
};
// Bump the reload counter: the data is reloaded after a reconnect.
struct BumpReload {};
struct ForgetRequests {};
// Restart the heartbeat: its first tick comes one period from now.
struct StartHeartbeat {};
struct Dispatch {};
struct SendPing {};
// Close the connection (if any); the store is marked disconnected and loses the handle.
struct CloseConnection {};
// End every streaming turn; answer with streams_recovered(queued texts moved back to drafts).
struct RecoverStreams {};
struct Sleep {
    std::chrono::milliseconds duration;
};
// Find the local socket and test whether it accepts a connection; answer with probed().
struct ProbeLocalSocket {};
// Point the client at the local socket and show the node as local.
struct SwitchToLocalSocket {
    std::string path;
};
// Find or start the local agent as the boot does; answer with server_ensured().
struct EnsureServer {};

using Command = std::variant<Attempt, Connect, UseConnection, SetBanner, BumpReload, ForgetRequests,
                             StartHeartbeat, Dispatch, SendPing, CloseConnection, RecoverStreams,
                             Sleep, ProbeLocalSocket, SwitchToLocalSocket, EnsureServer>;
}  // namespace loop

using LoopCommands = std::vector<loop::Command>;

// What the look for the local agent found.
struct LocalSocketProbe {
    std::optional<std::string> path;  // the socket file's path; none when there is no file
    bool accepts = false;             // it accepted a connection
};

// What the loop needs to know of an incoming event.
enum class IncomingKind : std::uint8_t {
    Pong,                // heartbeat answer: kept by the loop
    DoneWithoutRequest,  // an acknowledgement of no turn: kept by the loop
    Other,               // handed to the dispatcher
};

class ConnectionMachine {
  public:
    enum class Phase : std::uint8_t {
        Idle,
        Connecting,
        Serving,
        Recovering,
        Pausing,
        Probing,
        Ensuring
    };

    explicit ConnectionMachine(LoopTiming timing = {});

    LoopCommands start();
    LoopCommands attempt(std::string url);
    LoopCommands connected();
    LoopCommands connect_failed(const std::string& error);
    LoopCommands event(IncomingKind kind);
    // The dispatcher's answer: false ends the connection (the reader saw it close).
    LoopCommands dispatched(bool keep, const std::string& current_url);
    LoopCommands stream_ended(const std::string& current_url);
    LoopCommands tick(const std::string& current_url);
    LoopCommands ping_sent(bool queued, const std::string& current_url);
    LoopCommands streams_recovered(std::size_t dropped_queued);
    LoopCommands pause_over();
    // `found`: the local socket file and whether it accepts. `uses_local`: the client talks to
    // the local agent (its socket, or no URL at all), which is then started again when no live
    // socket is found.
    LoopCommands probed(const LocalSocketProbe& found,
                        const std::optional<std::string>& client_socket, bool uses_local);
    // The local agent was looked for or started (whatever the outcome): connect again.
    LoopCommands server_ensured();

    Phase phase() const { return phase_; }
    std::chrono::milliseconds backoff() const { return backoff_; }
    std::uint32_t missed_pings() const { return missed_pings_; }
    const std::string& connection_url() const { return connection_url_; }

  private:
    LoopCommands leave(const std::string& current_url);

    LoopTiming timing_;
    Phase phase_ = Phase::Idle;
    std::chrono::milliseconds backoff_;
    bool connected_before_ = false;
    std::uint32_t missed_pings_ = 0;
    std::string connection_url_;
};

}  // namespace telmor::chat
