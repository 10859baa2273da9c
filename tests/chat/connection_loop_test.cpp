// The connection loop's driver against a scripted transport: every I/O call the loop makes
// (connect, receive, ping, sleep, probe) takes the script's next answer. The calls, with the
// store's connection state wherever it changed, make the trace each case expects. Once the
// script has run out, the next call waits until the test ends the loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/runtime/test_ui_loop.hpp"
#include "chat/engine/effects.hpp"
#include "chat/send/plan.hpp"
#include "chat/state/contexts.hpp"
#include "chat/ws/connection.hpp"
#include "chat/ws/loop_transport.hpp"
#include "support/log_capture.hpp"

namespace telmor::chat {
namespace {

using namespace std::chrono_literals;
using Receipt = rt::Channel<ChatEvent>::Receipt;
using Trace = std::vector<std::string>;

// One answer per kind of call, and what the user does between calls.
namespace step {
// If false, connect reports failure. If true, it hands the loop a new scripted Connection.
struct Connect {
    bool ok = false;
};
// The answer to receive_until. Connection::receive_until maps it onto the receipt's alternatives.
struct Receive {
    enum class Kind : std::uint8_t { Event, HeartbeatDue, StreamEnded } kind{};
    // Deferring the event lets it use values that an earlier Act step set, such as the request id
    // in the last test.
    std::function<ChatEvent()> event;  // made when it is delivered
};
// False means the ping could not be queued, and the loop treats that as the end of the connection.
struct Ping {
    bool queued = false;
};
// Sleeping returns at once. Only the requested duration is kept, in the trace.
struct Sleep {};
// found is returned as is. A default-constructed probe, as in no_live_socket, means no live socket
// was found.
struct Probe {
    LocalSocketProbe found;
};
// Finding or starting the local agent: its socket, or none when it cannot be started.
struct Ensure {
    // Empty makes ensure_server fail. A value is the socket it reports.
    std::optional<std::string> socket;
};
// Done just before the next call is answered.
struct Act {
    // This is not an answer. next() runs it and moves on before matching the call, so it happens
    // between two of the loop's I/O calls.
    std::function<void(AppContext&, ChatStore&)> act;
};
}  // namespace step
using Step = std::variant<step::Connect, step::Receive, step::Ping, step::Sleep, step::Probe,
                          step::Ensure, step::Act>;

// Ready-made steps for the common answers, so each script reads as a sequence of events.
const Step connect_ok = step::Connect{true};
const Step connect_fails = step::Connect{false};
const Step heartbeat_due = step::Receive{step::Receive::Kind::HeartbeatDue, {}};
const Step stream_ends = step::Receive{step::Receive::Kind::StreamEnded, {}};
const Step ping_queued = step::Ping{true};
const Step ping_fails = step::Ping{false};
const Step slept = step::Sleep{};
const Step no_live_socket = step::Probe{LocalSocketProbe{}};
const Step cannot_start = step::Ensure{std::nullopt};

// The factory is called only when the loop actually receives.
Step deliver(std::function<ChatEvent()> make) {
    return step::Receive{step::Receive::Kind::Event, std::move(make)};
}
// The event is copied into the factory, so every delivery hands out the same value.
Step deliver(const ChatEvent& event) {
    return deliver([event] { return event; });
}
// Unlike no_live_socket, this probe carries a socket and a true flag.
Step probe_finds(std::string socket) {
    return step::Probe{LocalSocketProbe{std::move(socket), true}};
}
// ensure_server succeeds and reports this socket.
Step started_on(std::string socket) {
    return step::Ensure{std::move(socket)};
}
Step act(std::function<void(AppContext&, ChatStore&)> act) {
    return step::Act{std::move(act)};
}

// Reads the client, changes its socket and sets it back, so the loop's next call sees the client
// signal pointing elsewhere.
void point_client_at(const AppContext& app, const std::string& socket) {
    auto client = app.client.peek();
    client.set_socket(socket);
    app.client.set(std::move(client));
}

// Answers each I/O call of the loop from the script through next(). It also counts the Connection
// objects alive, so the trace can show how many sockets are open.
class ScriptedTransport final : public LoopTransport {
  public:
    // It holds its own contexts for Act steps to change. describe_state is called at each call so
    // that state changes reach the trace.
    ScriptedTransport(std::vector<Step> script, std::function<std::string()> describe_state,
                      AppContext app, ChatStore store)
        : script_(std::move(script)),
          describe_state_(std::move(describe_state)),
          app_(std::move(app)),
          store_(std::move(store)) {}

    // The url goes into the trace, which is how cases check whether the loop chose the local
    // socket or the remote address.
    rt::Task<util::Result<std::unique_ptr<LoopConnection>>> connect(std::string url) override {
        const auto answer = co_await next<step::Connect>("connect " + url);
        if (!answer.ok)
            co_return util::fail("refused");
        // The new Connection raises open_ for as long as the loop holds it.
        std::unique_ptr<LoopConnection> connection = std::make_unique<Connection>(*this);
        co_return std::move(connection);
    }

    // Traces check the back-off through this duration: 2000, then 4000, then 5000 ms, and 500 ms
    // after a probe finds a new socket.
    rt::Task<void> sleep_for(std::chrono::milliseconds duration) override {
        (void)co_await next<step::Sleep>("sleep " + std::to_string(duration.count()) + "ms");
    }

    rt::Task<LocalSocketProbe> probe_local_socket() override {
        const auto answer = co_await next<step::Probe>("probe");
        co_return answer.found;
    }

    // The failure text "no agent here" reappears in the boot log line that BootTest expects.
    rt::Task<util::Result<std::string>> ensure_server() override {
        const auto answer = co_await next<step::Ensure>("ensure server");
        if (!answer.socket)
            co_return util::fail("no agent here");
        co_return *answer.socket;
    }

    const Trace& trace() const { return trace_; }
    // The loop waits in a call the script has no answer for.
    bool waiting() const { return waiting_; }
    int open_connections() const { return open_; }

  private:
    // Each instance adds one to the transport's open_ for its lifetime, so the socket count shows
    // whether the loop has let go of a connection. It refers to the transport and must not outlive
    // it.
    class Connection final : public LoopConnection {
      public:
        explicit Connection(ScriptedTransport& transport) : t_(transport) { ++t_.open_; }
        ~Connection() override { --t_.open_; }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        api::WsHandle handle() const override { return {}; }

        // The deadline is ignored, because the script decides whether an event or the heartbeat
        // comes first.
        rt::Task<Receipt> receive_until(rt::Clock::time_point) override {
            auto answer = co_await t_.next<step::Receive>("receive");
            switch (answer.kind) {
                case step::Receive::Kind::Event:
                    // Index 0 carries an event, and index 1 means the heartbeat deadline passed.
                    co_return Receipt(std::in_place_index<0>, answer.event());
                case step::Receive::Kind::HeartbeatDue:
                    co_return Receipt(std::in_place_index<1>);
                case step::Receive::Kind::StreamEnded:
                    break;
            }
            // StreamEnded leaves the switch and gives index 0 with no event, which is the receipt
            // for a closed stream.
            co_return Receipt(std::in_place_index<0>, std::nullopt);
        }

        rt::Task<bool> ping() override {
            const auto answer = co_await t_.next<step::Ping>("ping");
            co_return answer.queued;
        }

      private:
        ScriptedTransport& t_;
    };

    // Records the call and answers it with the script's next step, which must be of the call's
    // kind; otherwise, and when the script has run out, the call waits for the end of the test.
    template <typename Answer>
    rt::Task<Answer> next(std::string call) {
        // Act steps ahead of the answer run first, so their changes are in place before the state
        // is described and the call is answered.
        while (position_ < script_.size()) {
            const auto* action = std::get_if<step::Act>(&script_[position_]);
            if (!action)
                break;
            ++position_;
            action->act(app_, store_);
        }
        // An "= ..." line is added only when the state changed, so consecutive calls in the same
        // state share one line.
        auto state = describe_state_();
        if (state != last_state_)
            trace_.push_back("= " + state);
        last_state_ = std::move(state);
        trace_.push_back(std::move(call));
        if (position_ < script_.size()) {
            if (const auto* answer = std::get_if<Answer>(&script_[position_])) {
                ++position_;
                co_return *answer;
            }
            // A step of another kind stays unconsumed and is noted in the trace, so the mismatch
            // shows up as a trace difference.
            trace_.push_back("unexpected call: the script answers it with step " +
                             std::to_string(position_));
        }
        // waiting_ is the signal that ScriptedLoop::play stops on. Nothing is ever sent on never_,
        // so the task stays here until it is cancelled.
        waiting_ = true;
        (void)co_await never_.receive();
        co_return Answer{};
    }

    std::vector<Step> script_;
    // The index of the next unused step. It advances past each Act step and each matching answer.
    std::size_t position_ = 0;
    std::function<std::string()> describe_state_;
    AppContext app_;
    ChatStore store_;
    // It starts empty, so the first call always records a state line.
    std::string last_state_;
    Trace trace_;
    bool waiting_ = false;
    // The number of live Connection objects, changed only by their constructor and destructor.
    int open_ = 0;
    rt::Channel<int> never_{1};
};

// The loop over fresh contexts: a local client on /run/a.sock, a node named "node-a".
class ScriptedLoop {
  public:
    // Every signal the loop reads comes from one Root. It starts with a local client on
    // /run/a.sock, offline, no banner, no handle, and the start-up flag set.
    ScriptedLoop() {
        api::AgentClient client;
        client.socket = "/run/a.sock";
        client.timings.retry_base = 1ms;  // nothing listens there: the boot's load fails fast
        app.client = root.signal(std::move(client));
        app.node_name = root.signal(std::string("node-a"));
        app.projects = root.signal(std::vector<ProjectInfo>{});
        app.active_project_id = root.signal(OptText{});
        app.active_project_name = root.signal(std::string());
        app.project_path = root.signal(OptText{});
        app.starting = root.signal(true);
        store.sessions = root.signal(std::vector<api::ChatSession>{});
        store.ws_connected = root.signal(false);
        store.error_banner = root.signal(OptText{});
        store.session_states = root.signal(SessionSignals{});
        store.request_sessions = root.signal(RequestSessions{});
        store.ws_handle = root.signal(std::optional<api::WsHandle>{});
        store.session_owner = std::make_shared<SessionSignalOwner>();
    }
    ScriptedLoop(const ScriptedLoop&) = delete;
    ScriptedLoop& operator=(const ScriptedLoop&) = delete;

    // Cancels the loop task and drives the loop up to 10 s until it ends. Members are destroyed
    // only after this body, so no coroutine outlives the transport, signals or loop it uses.
    ~ScriptedLoop() {
        if (!task)
            return;
        task->cancel();
        EXPECT_TRUE(loop.run_until([&] { return task->done(); }, 10s)) << "the loop did not end";
    }

    // Runs the loop until it waits for an answer the script does not have; returns the trace.
    Trace play(std::vector<Step> script) {
        // A fresh transport for each run, so the script, the trace and the socket count start
        // over. The describe callback reads this object's store.
        transport.emplace(
            std::move(script), [this] { return connection_state(); }, app, store);
        // The task captures this, which is why the destructor must end it before the members go.
        task = rt::spawn(loop.executor(), [this]() -> rt::Task<void> {
            auto looping = run_connection_loop(app, store, reload, LoopTiming{}, *transport);
            co_await std::move(looping);
        });
        // play returns only once the loop is parked in a call that the script cannot answer.
        EXPECT_TRUE(loop.run_until([&] { return transport->waiting(); }, 10s))
            << "the loop never came to the end of its script";
        return transport->trace();
    }

    // Runs the boot task (which ends in the loop) over the script, without waiting.
    void boot(std::vector<Step> script) {
        // Same setup as play, but run_boot is spawned and nothing waits, so the test can inspect
        // state partway through the boot.
        transport.emplace(
            std::move(script), [this] { return connection_state(); }, app, store);
        task = rt::spawn(loop.executor(), [this]() -> rt::Task<void> {
            auto booting = run_boot(app, store, reload, LoopTiming{}, *transport);
            co_await std::move(booting);
        });
    }

    // Builds a trace line such as "online, 1 socket, reload 1". It shows online or offline from
    // ws_connected, a note when ws_handle disagrees with it, the live Connection count, the banner
    // in quotes when set, and the reload counter.
    std::string connection_state() const {
        const int open = transport->open_connections();
        std::string state = store.ws_connected.peek() ? "online" : "offline";
        if (store.ws_handle.peek().has_value() != store.ws_connected.peek())
            state += " (the handle is out of step)";
        state += ", " + std::to_string(open) + (open == 1 ? " socket" : " sockets");
        if (const auto& banner = store.error_banner.peek())
            state += ", '" + *banner + "'";
        // A counter of 0 is left out, so a reload appears only from the first reconnect on.
        if (const auto generation = reload.peek())
            state += ", reload " + std::to_string(generation);
        return state;
    }

    rt::TestUiLoop loop;
    ui::Root root;
    AppContext app;
    ChatStore store;
    // The reload counter handed to the loop. The first connection leaves it at 0, and each
    // reconnect that succeeds after a drop raises it.
    ui::Signal<std::uint64_t> reload = root.signal(std::uint64_t{0});
    // Optional so that each play or boot can emplace a fresh transport.
    std::optional<ScriptedTransport> transport;
    // Stays empty until play or boot spawns the task. The destructor checks this.
    std::optional<rt::TaskHandle> task;
};

// Each case runs a fresh ScriptedLoop until its script runs dry. It then compares the whole trace,
// the node name, and the client's socket.
TEST(ConnectionLoopTest, ScriptsOfConnectionsAndTheirEnds) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        Trace trace;
        // The node name and socket expected after the run. A remote client has no socket, hence
        // std::nullopt in that case.
        std::string node = "node-a";
        std::optional<std::string> socket = "/run/a.sock";
    };
    const Case cases[] = {
        {"the first connection goes online without a reload",
         {connect_ok},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive"}},
        {"failed connects show the banner and back off, doubling up to the cap",
         {connect_fails, slept, probe_finds("/run/a.sock"), connect_fails, slept,
          probe_finds("/run/a.sock"), connect_fails, slept, probe_finds("/run/a.sock"), connect_ok},
         {"= offline, 0 sockets", "connect unix:///run/a.sock",
          "= offline, 0 sockets, 'Reconnecting to agent...'", "sleep 2000ms", "probe",
          "connect unix:///run/a.sock", "sleep 4000ms", "probe", "connect unix:///run/a.sock",
          "sleep 5000ms", "probe", "connect unix:///run/a.sock", "= online, 1 socket", "receive"}},
        {"the local agent is dead: it is started again as at boot, then connected to",
         {connect_ok, stream_ends, slept, no_live_socket, started_on("/run/c.sock"), connect_ok},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive",
          "= offline, 0 sockets", "sleep 2000ms", "probe", "ensure server",
          "connect unix:///run/c.sock", "= online, 1 socket, reload 1", "receive"},
         "node-a",
         "/run/c.sock"},
        {"the local agent cannot be started: the banner says so until the next attempt",
         {connect_fails, slept, no_live_socket, cannot_start, connect_fails, slept, no_live_socket,
          cannot_start},
         {"= offline, 0 sockets", "connect unix:///run/a.sock",
          "= offline, 0 sockets, 'Reconnecting to agent...'", "sleep 2000ms", "probe",
          "ensure server", "= offline, 0 sockets, 'Waiting for server...'",
          "connect unix:///run/a.sock", "= offline, 0 sockets, 'Reconnecting to agent...'",
          "sleep 4000ms", "probe", "ensure server", "= offline, 0 sockets, 'Waiting for server...'",
          "connect unix:///run/a.sock"}},
        {"a remote agent's client never starts the local agent",
         {connect_fails, act([](AppContext& app, ChatStore&) {
              // The client turns remote between the failed connect and the sleep. The probe still
              // runs, but no ensure_server follows, and the next connect goes to the remote
              // ws_url.
              app.client.set(api::AgentClient::remote("http://remote:1", std::nullopt));
          }),
          slept, no_live_socket, connect_fails},
         {"= offline, 0 sockets", "connect unix:///run/a.sock",
          "= offline, 0 sockets, 'Reconnecting to agent...'", "sleep 2000ms", "probe",
          "connect " + api::AgentClient::remote("http://remote:1", std::nullopt).ws_url(),
          "sleep 4000ms"},
         "node-a",
         std::nullopt},
        {"a stream that ends is left; the reconnect reloads and the back-off starts over",
         {connect_ok, deliver(event::Pong{}), stream_ends, slept, probe_finds("/run/a.sock"),
          connect_fails, slept, probe_finds("/run/a.sock"), connect_ok, stream_ends},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive",
          "receive", "= offline, 0 sockets", "sleep 2000ms", "probe", "connect unix:///run/a.sock",
          "= offline, 0 sockets, 'Reconnecting to agent...'", "sleep 4000ms", "probe",
          "connect unix:///run/a.sock", "= online, 1 socket, reload 1", "receive",
          "= offline, 0 sockets, reload 1", "sleep 2000ms"}},
        {"a Disconnected event leaves the connection at once",
         {connect_ok, deliver(event::Disconnected{}), slept, probe_finds("/run/a.sock"),
          connect_ok},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive",
          "= offline, 0 sockets", "sleep 2000ms", "probe", "connect unix:///run/a.sock",
          "= online, 1 socket, reload 1", "receive"}},
        {"three pings without an answer end a stale connection",
         {connect_ok, heartbeat_due, ping_queued, heartbeat_due, ping_queued, heartbeat_due,
          ping_queued},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive",
          "ping", "receive", "ping", "receive", "ping", "= offline, 0 sockets", "sleep 2000ms"}},
        {"any event in between keeps the connection",
         {connect_ok, heartbeat_due, ping_queued, heartbeat_due, ping_queued,
          deliver(event::Pong{}), heartbeat_due, ping_queued, heartbeat_due, ping_queued},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive",
          "ping", "receive", "ping", "receive", "receive", "ping", "receive", "ping", "receive"}},
        {"a ping that cannot be queued ends the connection",
         {connect_ok, heartbeat_due, ping_fails},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive",
          "ping", "= offline, 0 sockets", "sleep 2000ms"}},
        {"the local agent is back on a new socket: the client moves there, the pause is short",
         {connect_ok, stream_ends, slept, probe_finds("/run/b.sock"), connect_fails},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive",
          "= offline, 0 sockets", "sleep 2000ms", "probe", "connect unix:///run/b.sock",
          "= offline, 0 sockets, 'Reconnecting to agent...'", "sleep 500ms"},
         "Local",
         "/run/b.sock"},
        {"the user switched nodes: the loop goes there at once, without a pause",
         {connect_ok, act([](AppContext& app, ChatStore&) { point_client_at(app, "/run/b.sock"); }),
          heartbeat_due, connect_ok},
         {"= offline, 0 sockets", "connect unix:///run/a.sock", "= online, 1 socket", "receive",
          "= offline, 0 sockets", "connect unix:///run/b.sock", "= online, 1 socket, reload 1",
          "receive"},
         "node-a",
         "/run/b.sock"},
    };
    // Nothing is shared between cases, since each one builds its own world.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLoop world;
        EXPECT_EQ(world.play(c.script), c.trace);
        EXPECT_EQ(world.app.node_name.peek(), c.node);
        EXPECT_EQ(world.app.client.peek().socket, c.socket);
    }
}

// The boot finds or starts the local agent first; when it cannot, the banner says so while the
// load runs anyway against the client as it was, the start-up state ends, and the loop starts.
TEST(BootTest, TheLocalAgentFoundOrNot) {
    // The banner expected while the load runs, the socket the boot ends on, and the boot log line
    // expected once.
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::optional<std::string> banner_while_loading;
        std::string socket;
        std::string log;
    };
    const Case cases[] = {
        {"cannot be found or started",
         {cannot_start},
         "Waiting for server...",
         "/run/a.sock",
         "[BOOT] Server not available yet: no agent here — WS loop will retry"},
        {"found on its socket",
         {started_on("/run/b.sock")},
         std::nullopt,
         "/run/b.sock",
         "[BOOT] Server ready — socket set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per case, so the log checks see only this boot.
        test::LogCapture logs;
        ScriptedLoop world;
        world.boot(c.script);
        // The Step 2 message comes after the agent was found or not and before the load ends,
        // which is where the banner and start-up flag are checked.
        ASSERT_TRUE(world.loop.run_until(
            [&] { return logs.contains("[BOOT] Step 2: load_initial_data()"); }, 10s));
        EXPECT_EQ(world.store.error_banner.peek(), c.banner_while_loading);
        EXPECT_TRUE(world.app.starting.peek());
        // The wider 30 s bound covers the load failing against a socket nothing listens on.
        ASSERT_TRUE(world.loop.run_until([&] { return world.transport->waiting(); }, 30s));
        EXPECT_FALSE(world.app.starting.peek());
        EXPECT_EQ(world.app.client.peek().socket, std::optional<std::string>(c.socket));
        // Nothing answers the load: its failed session list is what the banner shows next.
        EXPECT_TRUE(
            world.store.error_banner.peek().value_or("").starts_with("Agent not available: "))
            << world.store.error_banner.peek().value_or("");
        // The expected boot line appears exactly once.
        EXPECT_EQ(logs.messages(c.log), std::vector<std::string>{c.log});
        EXPECT_TRUE(logs.contains("[BOOT] Initial data empty — server may be starting"));
        // The loop's first connect uses the socket that the boot settled on.
        EXPECT_EQ(world.transport->trace().back(), "connect unix://" + c.socket);
    }
}

// After a reconnect the data is reloaded once the agent answers its health check: five checks,
// the n-th after n × 500 ms, and a reload anyway after the fifth fails.
TEST(RecoveryReloadTest, ChecksFiveTimesThenLoadsAnyway) {
    test::LogCapture logs;
    ScriptedLoop world;  // nothing listens on the client's socket
    // The banner starts cleared for this run.
    world.store.error_banner.set(std::nullopt);
    bool done = false;
    auto reload = rt::spawn(world.loop.executor(), [&]() -> rt::Task<void> {
        co_await run_recovery_reload(3, world.app, world.store);
        done = true;
    });
    // Sixty seconds bounds the five waits of 500 + 1000 + 1500 + 2000 + 2500 = 7500 ms, plus the
    // checks and the fallback load.
    ASSERT_TRUE(world.loop.run_until([&] { return done; }, 60s));
    std::vector<std::string> delays;
    // Each wait's attempt and delay fields are joined as "attempt:delay", so the whole sequence
    // compares in one check.
    for (const auto& entry : logs.entries()) {
        if (entry.message == "[RECOVERY] Waiting before health check")
            delays.push_back(entry.field("attempt") + ":" + entry.field("delay_ms"));
    }
    EXPECT_EQ(delays, (std::vector<std::string>{"1:500", "2:1000", "3:1500", "4:2000", "5:2500"}));
    EXPECT_EQ(logs.messages("[RECOVERY] Server not healthy yet").size(), 5u);
    EXPECT_FALSE(logs.contains("[RECOVERY] Server healthy"));
    EXPECT_EQ(
        logs.messages("[RECOVERY] Server not healthy after 5 attempts — loading anyway").size(),
        1u);
    EXPECT_EQ(logs.messages("Loading projects and preferences...").size(), 1u);
    EXPECT_EQ(logs.messages("[RECOVERY] Fallback reload done").size(), 1u);
}

// Events reach the store through the dispatcher; a lost connection ends the running turn and
// gives its queued text back to the draft before the pause, and the reconnect forgets the turn's
// request and clears the banner.
TEST(ConnectionLoopTest, EventsAreDispatchedAndALostTurnIsRecovered) {
    ScriptedLoop world;
    std::string request_id;
    // Plans a turn, then a second send while that turn runs. The first gives the request id the
    // chunks carry, and the second is the queued text that the lost connection moves back to the
    // draft.
    const auto start_turn = [&](AppContext&, ChatStore& store) {
        auto access = store.access();
        request_id = plan_send(access, "s", "hello", {}).turn->request_id;
        (void)plan_send(access, "s", "queued meanwhile", {});
    };
    // Reads session "s" from the store after the run.
    const auto session = [&]() -> const SessionState& {
        return world.store.session_states.peek().at("s").peek();
    };
    const Trace trace = world.play({
        connect_ok,
        act(start_turn),
        deliver([&] {
            // Built at delivery, so it reads the request id that start_turn set after the connect.
            return ChatEvent(event::Chunk{request_id, "hi "});
        }),
        deliver([&] {
            return ChatEvent(event::Chunk{request_id, "there"});
        }),
        stream_ends,
        slept,
        probe_finds("/run/a.sock"),
        connect_ok,
    });
    // Three receives: two chunks and the stream end. The banner with the moved-back count is set
    // before the 2000 ms pause, and the reconnect clears it and raises reload to 1.
    const Trace expected = {
        "= offline, 0 sockets",
        "connect unix:///run/a.sock",
        "= online, 1 socket",
        "receive",
        "receive",
        "receive",
        "= offline, 0 sockets, 'Disconnected. 1 queued message(s) were moved back to the draft.'",
        "sleep 2000ms",
        "probe",
        "connect unix:///run/a.sock",
        "= online, 1 socket, reload 1",
        "receive",
    };
    EXPECT_EQ(trace, expected);
    // The lost connection ended the stream and set the session's status.
    EXPECT_FALSE(session().is_streaming);
    EXPECT_EQ(session().status_text, "Disconnected");
    EXPECT_EQ(session().draft, "queued meanwhile");
    // Two messages: the user's, and the reply whose text segments join back to the two chunks.
    ASSERT_EQ(session().messages.size(), 2u);
    std::string streamed;
    for (const auto& segment : session().messages.back().segments) {
        if (const auto* text = std::get_if<TextSegment>(&segment))
            streamed += text->text;
    }
    EXPECT_EQ(streamed, "hi there");
    // After the reconnect, no request is left mapped to a session.
    EXPECT_TRUE(world.store.request_sessions.peek().empty());
}

}  // namespace
}  // namespace telmor::chat
