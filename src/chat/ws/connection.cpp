/*
 * Runs the window's WebSocket connection loop. LoopDriver reports what happened to a
 * ConnectionMachine and carries out the commands it answers with, one at a time from a FIFO queue.
 * When the queue is empty it waits on the current connection for an event or a heartbeat tick, and
 * either becomes new input. Each handler performs one side effect, such as connecting, updating
 * the store, pinging, sleeping, probing or switching the client, and most report the outcome back
 * to the machine, whose answer joins the queue. The free functions ensure the local server, send
 * turns in detached tasks and start the loop.
 */
#include "chat/ws/connection.hpp"

#include <chrono>
#include <deque>
#include <variant>

#include "base/log/logger.hpp"
#include "base/runtime/idle.hpp"
#include "base/runtime/timers.hpp"
#include "chat/ws/dispatch.hpp"
#include "chat/ws/recovery.hpp"

namespace telmor::chat {
namespace {

constexpr const char* kTarget = "telmor::chat::ws::connection";
constexpr const char* kBoot = "telmor::chat::state::effects";

// The loop's side effects, carried out command by command for the state machine.
class LoopDriver {
  public:
    LoopDriver(AppContext app, ChatStore store, ui::Signal<std::uint64_t> reload_generation,
               LoopTiming timing, LoopTransport& transport)
        : transport_(transport),
          app_(std::move(app)),
          store_(std::move(store)),
          reload_generation_(reload_generation),
          timing_(timing),
          machine_(timing),
          heartbeat_(timing.heartbeat) {}

    // Commands queued by a handler run before the next read, so serve_one runs only after every
    // reaction to the last input is done. The queue runs dry only while the machine serves a
    // connection, which serve_one needs because it reads from connection_. The loop has no exit.
    rt::Task<void> run() {
        push(machine_.start());
        while (true) {
            if (commands_.empty()) {
                co_await serve_one();
                continue;
            }
            loop::Command command = std::move(commands_.front());
            commands_.pop_front();
            co_await execute(command);
        }
    }

  private:
    // Read fresh on each input so the machine can notice that the client now names another agent.
    std::string current_url() const { return app_.client.peek().ws_url(); }
    void push(LoopCommands more) { commands_.insert(commands_.end(), more.begin(), more.end()); }

    // Waits for whichever comes first: the next event or the next heartbeat tick. The channel
    // settles the race, so an event is never lost to a tick.
    rt::Task<void> serve_one() {
        // Index 1 means the heartbeat deadline passed first. Index 0 holds an optional event that
        // is empty once the stream has ended.
        auto next = co_await connection_->receive_until(heartbeat_.due());
        if (next.index() == 1) {
            heartbeat_.ticked();
            push(machine_.tick(current_url()));
            co_return;
        }
        auto& event = std::get<0>(next);
        if (!event) {
            push(machine_.stream_ended(current_url()));
            co_return;
        }
        // The event waits in pending_ for the Dispatch it may cause. When the machine answers a
        // Pong or a request-less Done with nothing, the next event simply overwrites it.
        pending_ = std::move(*event);
        push(machine_.event(classify_incoming(*pending_)));
    }

    // One handler per command: a command without a handler does not compile.
    rt::Task<void> execute(const loop::Command& command) {
        auto handled = std::visit([this](const auto& c) { return perform(c); }, command);
        co_await std::move(handled);
    }

    rt::Task<void> perform(const loop::Attempt&) {
        push(machine_.attempt(current_url()));
        co_return;
    }

    rt::Task<void> perform(const loop::Connect& c) {
        auto result = co_await transport_.connect(c.url);
        if (result.ok()) {
            connection_ = std::move(*result);
            push(machine_.connected());
        } else {
            push(machine_.connect_failed(result.error()));
        }
    }

    rt::Task<void> perform(const loop::UseConnection&) {
        store_.ws_handle.set(connection_->handle());
        store_.ws_connected.set(true);
        co_return;
    }

    rt::Task<void> perform(const loop::SetBanner& c) {
        auto access = store_.access();
        access.set_error_banner(c.text);
        co_return;
    }

    rt::Task<void> perform(const loop::BumpReload&) {
        // For example, a generation of 4 becomes 5, which is the signal that the data should be
        // reloaded.
        const auto generation = reload_generation_.peek() + 1;
        reload_generation_.set(generation);
        LOG_INFO(kTarget, "[WS-LOOP] Reconnect detected — triggering data reload",
                 log::field("generation", generation));
        co_return;
    }

    rt::Task<void> perform(const loop::ForgetRequests&) {
        auto access = store_.access();
        cleanup_on_reconnect_raw(access);
        co_return;
    }

    rt::Task<void> perform(const loop::StartHeartbeat&) {
        heartbeat_ = rt::Interval(timing_.heartbeat);
        heartbeat_.ticked();  // the first tick is immediate and sends nothing
        co_return;
    }

    rt::Task<void> perform(const loop::Dispatch&) {
        // An answer streamed at full speed keeps events coming: after a slice of them the loop
        // waits until the window has handled its keys, the page's messages and its painting, so
        // typing meanwhile is answered almost as if nothing streamed.
        if (std::chrono::steady_clock::now() - slice_start_ >= kEventSlice) {
            co_await rt::until_idle();
            slice_start_ = std::chrono::steady_clock::now();
        }
        auto access = store_.access();
        // The result says whether to keep the connection and may carry a next queued turn. That
        // turn is sent over the handle stored by UseConnection, in a task of its own, so this loop
        // does not wait for the send.
        auto result = dispatch_event(access, *pending_);
        pending_.reset();
        if (result.send)
            send_turn_detached(store_.ws_handle.peek(), std::move(*result.send));
        push(machine_.dispatched(result.keep_connection, current_url()));
        co_return;
    }

    rt::Task<void> perform(const loop::SendPing&) {
        // The answer only says whether the ping could be queued, not whether a pong came back. The
        // machine counts missed pings, and any event resets the count.
        const bool queued = co_await connection_->ping();
        push(machine_.ping_sent(queued, current_url()));
    }

    rt::Task<void> perform(const loop::CloseConnection&) {
        auto access = store_.access();
        connection_.reset();
        access.set_ws_connected(false);
        access.clear_ws_handle();
        co_return;
    }

    rt::Task<void> perform(const loop::RecoverStreams&) {
        auto access = store_.access();
        // recover_stuck_streams_raw answers how many queued texts went back to drafts. The machine
        // turns a nonzero count into a banner.
        push(machine_.streams_recovered(recover_stuck_streams_raw(access)));
        co_return;
    }

    rt::Task<void> perform(const loop::Sleep& c) {
        co_await transport_.sleep_for(c.duration);
        push(machine_.pause_over());
    }

    rt::Task<void> perform(const loop::ProbeLocalSocket&) {
        auto found = co_await transport_.probe_local_socket();
        const auto& client = app_.client.peek();
        // A client with a socket, or with no base URL, talks to the local agent. A client with a
        // remote base URL and no socket gives false, so a dead local socket file does not restart
        // the agent for it.
        const bool uses_local = client.socket.has_value() || client.base_url.empty();
        push(machine_.probed(found, client.socket, uses_local));
    }

    rt::Task<void> perform(const loop::EnsureServer&) {
        (void)co_await ensure_local_server(app_, store_, transport_);
        push(machine_.server_ensured());
    }

    rt::Task<void> perform(const loop::SwitchToLocalSocket& c) {
        // The client is copied, given the socket and set back whole. The Attempt queued after this
        // command reads its new URL.
        auto client = app_.client.peek();
        client.set_socket(c.path);
        app_.client.set(std::move(client));
        app_.node_name.set("Local");
        co_return;
    }

    LoopTransport& transport_;
    AppContext app_;
    ChatStore store_;
    ui::Signal<std::uint64_t> reload_generation_;
    LoopTiming timing_;
    ConnectionMachine machine_;
    rt::Interval heartbeat_;
    std::deque<loop::Command> commands_;
    std::unique_ptr<LoopConnection> connection_;
    std::optional<ChatEvent> pending_;
    // Events handled back to back before the loop lets the window's own work go first: short
    // beside a frame, long beside one event.
    static constexpr std::chrono::milliseconds kEventSlice{4};
    std::chrono::steady_clock::time_point slice_start_{};
};

}  // namespace

rt::Task<bool> ensure_local_server(AppContext app, ChatStore store, LoopTransport& transport) {
    LOG_INFO(kBoot, "[BOOT] Step 1: ensure_server()");
    auto server = co_await transport.ensure_server();
    if (!server.ok()) {
        LOG_INFO(kBoot,
                 "[BOOT] Server not available yet: " + server.error() + " — WS loop will retry");
        store.error_banner.set("Waiting for server...");
        co_return false;
    }
    auto client = app.client.peek();
    client.set_socket(*server);
    app.client.set(std::move(client));
    LOG_INFO(kBoot, "[BOOT] Server ready — socket set", log::field("path", *server));
    co_return true;
}

void send_turn_detached(std::optional<api::WsHandle> handle, OutgoingTurn turn) {
    // Without a handle, as when disconnected, the turn is dropped and nothing is sent.
    if (!handle)
        return;
    // The handle and turn are moved into the lambda's captures, so the detached task holds them
    // after this function returns.
    rt::spawn_ui([handle = std::move(*handle), turn = std::move(turn)]() -> rt::Task<void> {
        (void)co_await handle.send_message(turn.session_id, turn.text, turn.message_id,
                                           turn.attachments, turn.request_id);
    }).detach();
}

rt::Task<void> run_connection_loop(AppContext app, ChatStore store,
                                   ui::Signal<std::uint64_t> reload_generation, LoopTiming timing) {
    // The transport lives in this coroutine's frame and so outlives the inner loop, as that
    // overload requires.
    auto transport = agent_transport();
    auto looping = run_connection_loop(std::move(app), std::move(store), reload_generation, timing,
                                       *transport);
    co_await std::move(looping);
}

rt::Task<void> run_connection_loop(AppContext app, ChatStore store,
                                   ui::Signal<std::uint64_t> reload_generation, LoopTiming timing,
                                   LoopTransport& transport) {
    LoopDriver driver(std::move(app), std::move(store), reload_generation, timing, transport);
    co_await driver.run();
}

}  // namespace telmor::chat
