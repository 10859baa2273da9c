/*
 * Implements ConnectionMachine's transitions. Each input updates the phase, back-off, missed-ping
 * count or connection URL, and answers the commands the driver must carry out. A connection runs
 * from Connecting to Serving. After a loss it goes through Recovering, Pausing, Probing and
 * sometimes Ensuring, then back to an attempt. Inputs from event() onward answer nothing outside
 * their own phase, so a late report cannot push a cycle that has already moved on.
 */
#include "chat/ws/connection_machine.hpp"

#include <algorithm>
#include <filesystem>

#include "api/urls.hpp"
#include "base/log/logger.hpp"

namespace telmor::chat {
namespace {

constexpr const char* kTarget = "telmor::chat::ws::connection";

long long ms(std::chrono::milliseconds d) {
    return static_cast<long long>(d.count());
}

}  // namespace

ConnectionMachine::ConnectionMachine(LoopTiming timing)
    : timing_(timing), backoff_(timing.first_backoff) {}

LoopCommands ConnectionMachine::start() {
    LOG_INFO(kTarget, "[WS-LOOP] Starting reconnect loop");
    return {loop::Attempt{}};
}

LoopCommands ConnectionMachine::attempt(std::string url) {
    phase_ = Phase::Connecting;
    connection_url_ = std::move(url);
    LOG_DEBUG(kTarget, "[WS-LOOP] Attempting WS connect",
              log::field("url", api::redact_api_key(connection_url_)));
    return {loop::Connect{connection_url_}};
}

LoopCommands ConnectionMachine::connected() {
    phase_ = Phase::Serving;
    // The banner is cleared and the back-off reset first. Only a reconnect, never the first
    // connection, adds BumpReload.
    LoopCommands out{loop::UseConnection{}, loop::SetBanner{std::nullopt}};
    backoff_ = timing_.first_backoff;
    LOG_INFO(kTarget, "[WS-LOOP] Connected", log::field("was_connected_before", connected_before_));
    if (connected_before_)
        out.push_back(loop::BumpReload{});
    connected_before_ = true;
    out.push_back(loop::ForgetRequests{});
    out.push_back(loop::StartHeartbeat{});
    missed_pings_ = 0;
    return out;
}

LoopCommands ConnectionMachine::connect_failed(const std::string& error) {
    LOG_DEBUG(kTarget, "[WS-LOOP] Connect failed: " + error + ", retrying in " +
                           std::to_string(ms(backoff_)) + "ms");
    // Unlike leave(), a failed connect always goes through recovery and the pause, even if the
    // client's URL changed meanwhile.
    LoopCommands out{loop::SetBanner{"Reconnecting to agent..."}};
    phase_ = Phase::Recovering;
    LOG_DEBUG(kTarget, "[WS-LOOP] Setting connected=false");
    out.push_back(loop::CloseConnection{});
    out.push_back(loop::RecoverStreams{});
    return out;
}

LoopCommands ConnectionMachine::event(IncomingKind kind) {
    if (phase_ != Phase::Serving)
        return {};
    // Any event while serving, pongs included, counts as a sign of life.
    missed_pings_ = 0;
    if (kind != IncomingKind::Other)
        return {};
    return {loop::Dispatch{}};
}

LoopCommands ConnectionMachine::dispatched(bool keep, const std::string& current_url) {
    if (phase_ != Phase::Serving || keep)
        return {};
    return leave(current_url);
}

LoopCommands ConnectionMachine::stream_ended(const std::string& current_url) {
    if (phase_ != Phase::Serving)
        return {};
    return leave(current_url);
}

LoopCommands ConnectionMachine::tick(const std::string& current_url) {
    if (phase_ != Phase::Serving)
        return {};
    // Comparing the URL this connection was opened with against the client's current one means a
    // node switch is noticed within one heartbeat period.
    if (current_url != connection_url_) {
        LOG_INFO(kTarget, "Node switched — reconnecting WS");
        return leave(current_url);
    }
    return {loop::SendPing{}};
}

LoopCommands ConnectionMachine::ping_sent(bool queued, const std::string& current_url) {
    if (phase_ != Phase::Serving)
        return {};
    if (!queued) {
        LOG_WARN(kTarget, "WS ping send failed — connection dead");
        return leave(current_url);
    }
    // With stale_after_pings 3, the third ping queued with no event in between raises the count to
    // 3 and leaves. At the 15 s default heartbeat that is about 45 s of silence.
    if (++missed_pings_ >= timing_.stale_after_pings) {
        LOG_WARN(kTarget, "WS connection stale, reconnecting",
                 log::field("missed_pongs", missed_pings_));
        return leave(current_url);
    }
    return {};
}

LoopCommands ConnectionMachine::leave(const std::string& current_url) {
    // The phase stays Serving here, and the back-off is untouched. The Attempt that follows sets
    // Connecting.
    if (current_url != connection_url_) {
        // The client now names another agent: go there at once. Turns that were running stay
        // open until cancelled; their requests are forgotten by the next connection.
        return {loop::CloseConnection{}, loop::Attempt{}};
    }
    LOG_INFO(kTarget, "[WS-LOOP] Disconnected, will reconnect",
             log::field("backoff_ms", ms(backoff_)));
    LOG_DEBUG(kTarget, "[WS-LOOP] Setting connected=false");
    phase_ = Phase::Recovering;
    return {loop::CloseConnection{}, loop::RecoverStreams{}};
}

LoopCommands ConnectionMachine::streams_recovered(std::size_t dropped_queued) {
    if (phase_ != Phase::Recovering)
        return {};
    LoopCommands out;
    // For example, 2 dropped texts give "Disconnected. 2 queued message(s) were moved back to the
    // draft."; with none, no banner command is sent.
    if (dropped_queued > 0) {
        out.push_back(loop::SetBanner{"Disconnected. " + std::to_string(dropped_queued) +
                                      " queued message(s) were moved back to the draft."});
    }
    phase_ = Phase::Pausing;
    LOG_DEBUG(kTarget, "[WS-LOOP] Sleeping before retry", log::field("backoff_ms", ms(backoff_)));
    out.push_back(loop::Sleep{backoff_});
    return out;
}

LoopCommands ConnectionMachine::pause_over() {
    if (phase_ != Phase::Pausing)
        return {};
    // With the defaults, pauses run 2000, then 4000, then 5000 ms each, because the doubling is
    // capped at max_backoff. A connection resets the back-off to 2000 ms; a new local socket sets
    // it to 500 ms, and it doubles from there.
    backoff_ = std::min(backoff_ * 2, timing_.max_backoff);
    phase_ = Phase::Probing;
    return {loop::ProbeLocalSocket{}};
}

LoopCommands ConnectionMachine::probed(const LocalSocketProbe& found,
                                       const std::optional<std::string>& client_socket,
                                       bool uses_local) {
    if (phase_ != Phase::Probing)
        return {};
    if (!found.path)
        LOG_DEBUG(kTarget, "[WS-LOOP] No socket file found — node may be down");
    if (!found.path || !found.accepts) {
        if (uses_local) {
            // The local agent this client uses is gone (no file, or one left by an agent that
            // died): start it again, as at boot.
            phase_ = Phase::Ensuring;
            return {loop::EnsureServer{}};
        }
        // A file that refuses connections is left from an agent that is gone: moving the client
        // onto it (off a remote agent that may be fine) would only trade one failure for another.
        return {loop::Attempt{}};
    }
    // A live socket that the client already uses needs no switch. The paths are compared
    // lexically, element by element, without touching the filesystem.
    if (client_socket &&
        std::filesystem::path(*client_socket) == std::filesystem::path(*found.path)) {
        return {loop::Attempt{}};
    }
    LOG_INFO(kTarget, "[WS-LOOP] Node restarted — new socket, resetting backoff",
             log::field("path", *found.path));
    // A live socket at another path means the local agent came back, so the shorter back-off makes
    // the retry quick if this attempt fails.
    backoff_ = timing_.local_backoff;
    return {loop::SwitchToLocalSocket{*found.path}, loop::Attempt{}};
}

LoopCommands ConnectionMachine::server_ensured() {
    if (phase_ != Phase::Ensuring)
        return {};
    return {loop::Attempt{}};
}

}  // namespace telmor::chat
