/*
 * Drives ConnectionMachine through LoopSim, a scripted world on a virtual millisecond clock, and
 * checks the commands the machine issues by the times and URLs they leave behind. Each machine
 * call returns LoopCommands, and LoopSim::exec runs them first-in first-out. Each command is
 * performed against the world fields, and the machine's answer is fed back as further commands.
 * run_until moves the clock to the earliest of the scripted items, the end of a Sleep and, while a
 * connection is served, the next heartbeat tick. Pauses, backoff and stale-connection handling
 * therefore show up as recorded attempt, ping and recovery times, which the tests compare with
 * expected timelines.
 */
#include "chat/ws/connection_machine.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <limits>

#include "support/log_capture.hpp"

namespace telmor::chat {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// Runs the machine against a scripted world under a virtual clock: connection attempts succeed
// when the world says so, events arrive at their times while a connection is served, heartbeat
// ticks come every period after connecting, and pauses advance the clock.
class LoopSim {
  public:
    // Pong and DoneWithoutRequest reach the machine as their own kinds; Other and
    // DisconnectedEvent both arrive as IncomingKind::Other and differ only in the keep flag their
    // Dispatch reports; StreamEnd ends the served connection.
    enum class Incoming { Pong, DoneWithoutRequest, Other, DisconnectedEvent, StreamEnd };

    // The world.
    std::function<bool(Ms now, const std::string& url)> accepts = [](Ms, const std::string&) {
        return true;
    };
    // client_url, client_socket and local_socket start on one path, so by default the client
    // already uses the live local socket.
    std::string client_url = "unix:///home/u/sock";
    std::optional<std::string> client_socket = "/home/u/sock";
    // The socket cases use {path, false} for a socket file that refuses and a default
    // LocalSocketProbe{} for no socket file at all.
    LocalSocketProbe local_socket{"/home/u/sock", true};
    // What finding or starting the local agent yields: none when it cannot be started.
    std::optional<std::string> started_socket;
    // When set, each ping that could be queued gets a scripted Pong 20 ms later.
    bool answer_pings = false;
    // Reported to ping_sent as whether the ping could be queued; when false no Pong is scripted
    // either.
    bool ping_queue_open = true;
    std::size_t queued_to_drop = 0;  // what the next recovery reports

    // What happened.
    struct Attempt {
        Ms at;
        std::string url;
        friend bool operator==(const Attempt&, const Attempt&) = default;
    };
    // One entry per Connect at its virtual time, whether accepted or refused.
    std::vector<Attempt> attempts;
    std::vector<Ms> pings;
    std::vector<Ms> recoveries;
    std::vector<std::string> switched_to;
    std::vector<Ms> ensures;
    // The sim's starting text; a SetBanner carrying no text clears it to nullopt.
    std::optional<std::string> banner = "Waiting for server...";
    int reloads = 0;
    int forgets = 0;
    int dispatched = 0;
    // True between UseConnection and CloseConnection; only then are events delivered and heartbeat
    // ticks considered.
    bool serving = false;

    ConnectionMachine machine;
    Ms now{0};

    // Script items keep insertion order, which decides between items due at the same time.
    void at(Ms when, Incoming what) { script_.push_back({when, what, {}}); }
    // A change item edits the world directly and is applied even when no connection is served.
    void at(Ms when, std::function<void(LoopSim&)> change) {
        script_.push_back({when, {}, std::move(change)});
    }

    // May be called repeatedly with growing end times: the machine's start commands run only on
    // the first call, items due exactly at end are still handled, and the clock then rests at end.
    void run_until(Ms end) {
        if (!started_) {
            started_ = true;
            exec(machine.start());
        }
        while (true) {
            // Candidates for the next instant: end, the pending wake, and the next tick only while
            // serving.
            Ms next = end;
            if (wake_)
                next = std::min(next, *wake_);
            if (serving)
                next = std::min(next, next_tick_);
            // Scripted items come first at equal times.
            std::size_t script_index = script_.size();
            // Picks the earliest script item not after next; the strict < keeps the
            // earlier-inserted of items with equal times.
            for (std::size_t i = 0; i < script_.size(); ++i) {
                if (script_[i].when <= next && (script_index == script_.size() ||
                                                script_[i].when < script_[script_index].when)) {
                    script_index = i;
                }
            }
            if (script_index < script_.size())
                next = script_[script_index].when;
            const bool wake_due = wake_ && *wake_ == next;
            const bool tick_due = serving && next_tick_ == next;
            // Nothing due before end: jump to end and stop, leaving later items, the wake and the
            // tick pending for the next call.
            if (script_index == script_.size() && !wake_due && !tick_due) {
                now = end;
                return;
            }
            now = next;
            // At one instant a script item goes first, then the wake, then the tick; one is
            // handled per pass, so anything it schedules for the same instant is picked up on the
            // next pass.
            if (script_index < script_.size()) {
                auto item = script_[script_index];
                script_.erase(script_.begin() + static_cast<std::ptrdiff_t>(script_index));
                deliver(item);
            } else if (wake_ && *wake_ == now) {
                // Cleared before pause_over so a Sleep issued by its commands can set a fresh
                // wake.
                wake_.reset();
                exec(machine.pause_over());
            } else {
                // The next tick is scheduled before this one runs; tick gets the current
                // client_url, which lets a replaced client be noticed at a tick.
                next_tick_ += machine_timing().heartbeat;
                exec(machine.tick(client_url));
            }
        }
    }

  private:
    // change is set for world edits; otherwise what names the event to deliver.
    struct Item {
        Ms when;
        Incoming what;
        std::function<void(LoopSim&)> change;
    };

    // Default timing; its heartbeat is the tick period, and the tests' expected ping times are 15
    // s apart.
    static LoopTiming machine_timing() { return LoopTiming{}; }

    void deliver(const Item& item) {
        if (item.change) {
            item.change(*this);
            return;
        }
        if (!serving)
            return;  // nothing is listening: the event is lost with its connection
        switch (item.what) {
            case Incoming::Pong:
                exec(machine.event(IncomingKind::Pong));
                break;
            case Incoming::DoneWithoutRequest:
                exec(machine.event(IncomingKind::DoneWithoutRequest));
                break;
            case Incoming::Other:
                // Keep flag true: the Dispatch this event causes leaves the connection open.
                pending_keep_ = true;
                exec(machine.event(IncomingKind::Other));
                break;
            case Incoming::DisconnectedEvent:
                // Keep flag false: sent as an ordinary event, but its Dispatch reports that the
                // connection should not be kept.
                pending_keep_ = false;
                exec(machine.event(IncomingKind::Other));
                break;
            case Incoming::StreamEnd:
                // stream_ended gets the client's URL as it is at this moment.
                exec(machine.stream_ended(client_url));
                break;
        }
    }

    void exec(LoopCommands commands) {
        // Breadth-first: the follow-ups a command returns run after its remaining siblings, not
        // before them.
        std::deque<loop::Command> queue(commands.begin(), commands.end());
        while (!queue.empty()) {
            loop::Command command = std::move(queue.front());
            queue.pop_front();
            LoopCommands more = run(command);
            queue.insert(queue.end(), more.begin(), more.end());
        }
    }

    LoopCommands run(const loop::Command& command) {
        // client_url is read when the Attempt runs, so a switch or ensure earlier in the same
        // queue changes the URL tried.
        if (std::holds_alternative<loop::Attempt>(command))
            return machine.attempt(client_url);
        if (const auto* c = std::get_if<loop::Connect>(&command)) {
            attempts.push_back({now, c->url});
            // Every refusal carries the same reason, "refused".
            return accepts(now, c->url) ? machine.connected() : machine.connect_failed("refused");
        }
        if (std::holds_alternative<loop::UseConnection>(command)) {
            serving = true;
            return {};
        }
        if (const auto* c = std::get_if<loop::SetBanner>(&command)) {
            banner = c->text;
            return {};
        }
        if (std::holds_alternative<loop::BumpReload>(command)) {
            ++reloads;
            return {};
        }
        if (std::holds_alternative<loop::ForgetRequests>(command)) {
            ++forgets;
            return {};
        }
        if (std::holds_alternative<loop::StartHeartbeat>(command)) {
            // Ticks begin one heartbeat after this command, not at it.
            next_tick_ = now + machine_timing().heartbeat;
            return {};
        }
        if (std::holds_alternative<loop::Dispatch>(command)) {
            ++dispatched;
            // Reports the keep flag of the last delivered event, true unless that was a
            // DisconnectedEvent.
            return machine.dispatched(pending_keep_, client_url);
        }
        if (std::holds_alternative<loop::SendPing>(command)) {
            pings.push_back(now);
            // The Pong is a scripted event, so it is lost if the connection closes within those 20
            // ms.
            if (answer_pings && ping_queue_open)
                at(now + 20ms, Incoming::Pong);
            return machine.ping_sent(ping_queue_open, client_url);
        }
        if (std::holds_alternative<loop::CloseConnection>(command)) {
            // next_tick_ is left as is; it stops mattering because ticks count only while serving,
            // and StartHeartbeat resets it.
            serving = false;
            return {};
        }
        if (std::holds_alternative<loop::RecoverStreams>(command)) {
            recoveries.push_back(now);
            // Only the first recovery after queued_to_drop is set reports that count; later ones
            // report zero.
            auto dropped = std::exchange(queued_to_drop, 0);
            return machine.streams_recovered(dropped);
        }
        if (const auto* c = std::get_if<loop::Sleep>(&command)) {
            // A new Sleep replaces any pending wake.
            wake_ = now + c->duration;
            return {};
        }
        if (std::holds_alternative<loop::ProbeLocalSocket>(command)) {
            // The last argument is true when the client has a socket path or an empty URL, and
            // false for a URL without a socket.
            return machine.probed(local_socket, client_socket,
                                  client_socket.has_value() || client_url.empty());
        }
        if (std::holds_alternative<loop::EnsureServer>(command)) {
            ensures.push_back(now);
            // Without a started_socket the client keeps its URL, so the next attempt goes to the
            // same place.
            if (started_socket) {
                client_socket = started_socket;
                client_url = "unix://" + *started_socket;
            }
            return machine.server_ensured();
        }
        if (const auto* c = std::get_if<loop::SwitchToLocalSocket>(&command)) {
            switched_to.push_back(c->path);
            client_socket = c->path;
            client_url = "unix://" + c->path;
            return {};
        }
        // A command variant with no branch fails the running test instead of being dropped.
        ADD_FAILURE() << "unhandled command";
        return {};
    }

    std::vector<Item> script_;
    std::optional<Ms> wake_;
    // Maximum value until the first StartHeartbeat; meanwhile it is ignored because nothing is
    // served.
    Ms next_tick_{std::numeric_limits<Ms::rep>::max()};
    // True by default, so a Dispatch before any event keeps the connection.
    bool pending_keep_ = true;
    // Limits machine.start() to the first run_until.
    bool started_ = false;
};

// Attempt times alone, for tests that don't check URLs.
std::vector<Ms> attempt_times(const LoopSim& sim) {
    std::vector<Ms> out;
    for (const auto& a : sim.attempts)
        out.push_back(a.at);
    return out;
}

// Connected at 0 s with ticks at 15, 30 and 45 s; none of the pings is answered, so recovery runs
// at the third, and the 2 s pause puts the next attempt at 47 s.
TEST(ConnectionLoopTest, SilentConnectionIsStaleAfterThreePings) {
    LoopSim sim;
    sim.at(10s, LoopSim::Incoming::Other);  // an event restarts the count
    sim.run_until(50s);
    EXPECT_EQ(sim.pings, (std::vector<Ms>{15s, 30s, 45s}));
    EXPECT_EQ(sim.recoveries, std::vector<Ms>{45s});
    // Reconnected after the 2 s pause: a reload follows, the banner was cleared.
    EXPECT_EQ(attempt_times(sim), (std::vector<Ms>{0s, 47s}));
    EXPECT_EQ(sim.reloads, 1);
    EXPECT_EQ(sim.forgets, 2);
    EXPECT_EQ(sim.banner, std::nullopt);
    EXPECT_EQ(sim.dispatched, 1);
}

// Pongs 20 ms after each ping and a bare done event at 31 s keep the first connection for the
// whole run.
TEST(ConnectionLoopTest, AnsweredPingsKeepTheConnection) {
    LoopSim sim;
    sim.answer_pings = true;
    sim.at(31s, LoopSim::Incoming::DoneWithoutRequest);
    sim.run_until(200s);
    EXPECT_EQ(sim.attempts.size(), 1u);
    // Ticks at 15 s through 195 s: thirteen of them in 200 s.
    EXPECT_EQ(sim.pings.size(), 13u);
    EXPECT_TRUE(sim.recoveries.empty());
    EXPECT_EQ(sim.dispatched, 0);  // pongs and bare done events stay with the loop
    EXPECT_TRUE(sim.serving);
}

TEST(ConnectionLoopTest, EventsBetweenPingsResetTheCount) {
    LoopSim sim;
    // One event between the second and third ping: three more pings are needed after it.
    sim.at(40s, LoopSim::Incoming::Other);
    sim.run_until(80s);
    // Pings stay on the 15 s grid from the connection; the event only restarts the count, so the
    // third ping after it is the one at 75 s.
    EXPECT_EQ(sim.pings, (std::vector<Ms>{15s, 30s, 45s, 60s, 75s}));
    EXPECT_EQ(sim.recoveries, std::vector<Ms>{75s});
}

TEST(ConnectionLoopTest, BackoffDoublesUpToFiveSecondsAndResetsAfterSuccess) {
    LoopSim sim;
    // No socket file, so failures never lead to a switch and only the backoff shows.
    sim.local_socket = {};
    // Only the attempt at 11 s falls in the accepting window; the next one, at 17 s, is already
    // past it.
    sim.accepts = [](Ms now, const std::string&) { return now >= 11s && now < 16s; };
    sim.at(15s, LoopSim::Incoming::StreamEnd);
    sim.run_until(40s);
    // Down: 0, +2, +4, +5 (connected at 11 s); dropped at 15 s: +2, +4, +5, +5 ...
    EXPECT_EQ(attempt_times(sim), (std::vector<Ms>{0s, 2s, 6s, 11s, 17s, 21s, 26s, 31s, 36s}));
    EXPECT_EQ(sim.banner, "Reconnecting to agent...");
    EXPECT_EQ(sim.reloads, 0);  // never a second successful connection
}

TEST(ConnectionLoopTest, ReturnsToTheLiveLocalSocketWithAShortPause) {
    LoopSim sim;
    sim.client_url = "ws://remote:3000/api/ws";
    sim.client_socket.reset();
    // Every attempt is refused; the first failure on the remote URL finds the live local socket
    // and switches to it once, and the attempt after the 2 s pause goes there.
    sim.accepts = [](Ms, const std::string&) { return false; };
    sim.run_until(15s);
    EXPECT_EQ(sim.switched_to, std::vector<std::string>{"/home/u/sock"});
    EXPECT_EQ(sim.attempts[0].url, "ws://remote:3000/api/ws");
    EXPECT_EQ(sim.attempts[1], (LoopSim::Attempt{2s, "unix:///home/u/sock"}));
    // After the switch: 500, 1000, 2000, 4000, 5000 ms.
    EXPECT_EQ(attempt_times(sim),
              (std::vector<Ms>{0s, 2s, 2500ms, 3500ms, 5500ms, 9500ms, 14500ms}));
}

// Only a socket file that accepts a connection and is not the one in use is switched to; only a
// missing file is logged as missing.
TEST(ConnectionLoopTest, SocketThatDoesNotAcceptOrIsAlreadyInUseIsNotSwitchedTo) {
    struct Case {
        const char* name;
        std::optional<std::string> client_socket;
        LocalSocketProbe found;
        bool switched;
        std::size_t missing_logged;  // "No socket file found" lines: one per probe (2 by 7 s)
    };
    // The double slash in the "other spelling" case names the file already in use, so it is not
    // switched to either.
    const Case cases[] = {
        {"remote client, no socket file", std::nullopt, {}, false, 2},
        {"remote client, socket file refuses", std::nullopt, {"/home/u/sock", false}, false, 0},
        {"same path, refusing", "/home/u/sock", {"/home/u/sock", false}, false, 0},
        {"same path", "/home/u/sock", {"/home/u/sock", true}, false, 0},
        {"same path, other spelling", "/home//u/sock", {"/home/u/sock", true}, false, 0},
        {"remote client, live socket", std::nullopt, {"/home/u/sock", true}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        LoopSim sim;
        sim.client_socket = c.client_socket;
        sim.local_socket = c.found;
        sim.client_url = c.client_socket ? "unix://" + *c.client_socket : "ws://remote/api/ws";
        // Every attempt is refused, so each case probes after every failure; cases without a
        // switch show the plain 2 s and then 4 s pauses.
        sim.accepts = [](Ms, const std::string&) { return false; };
        sim.run_until(7s);
        EXPECT_EQ(sim.switched_to.empty(), !c.switched);
        if (!c.switched) {
            EXPECT_EQ(attempt_times(sim), (std::vector<Ms>{0s, 2s, 6s}));
        }
        EXPECT_EQ(logs.messages("[WS-LOOP] No socket file found").size(), c.missing_logged);
    }
}

// The local agent the client uses is gone (its socket dead): after each pause the agent is looked
// for or started again, as at boot; a client of a remote agent never starts the local one.
TEST(ConnectionLoopTest, ADeadLocalAgentIsStartedAgain) {
    struct Case {
        const char* name;
        std::optional<std::string> client_socket;
        std::optional<std::string> started_socket;
        std::vector<Ms> ensures;
        std::vector<LoopSim::Attempt> attempts;
        int reloads;
    };
    const Case cases[] = {
        {"started again on its socket",
         "/home/u/sock",
         "/home/u/sock",
         {7s},
         {{0s, "unix:///home/u/sock"}, {7s, "unix:///home/u/sock"}},
         1},
        {"cannot be started: tried after every pause",
         "/home/u/sock",
         std::nullopt,
         {7s, 11s, 16s},
         {{0s, "unix:///home/u/sock"},
          {7s, "unix:///home/u/sock"},
          {11s, "unix:///home/u/sock"},
          {16s, "unix:///home/u/sock"}},
         0},
        {"a remote client",
         std::nullopt,
         "/home/u/sock",
         {},
         {{0s, "ws://remote/api/ws"},
          {7s, "ws://remote/api/ws"},
          {11s, "ws://remote/api/ws"},
          {16s, "ws://remote/api/ws"}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopSim sim;
        sim.client_socket = c.client_socket;
        sim.client_url = c.client_socket ? "unix://" + *c.client_socket : "ws://remote/api/ws";
        sim.started_socket = c.started_socket;
        // The agent dies at 5 s; only one the client started again answers.
        sim.at(5s, [](LoopSim& s) { s.local_socket = LocalSocketProbe{}; });
        sim.at(5s, LoopSim::Incoming::StreamEnd);
        bool restarted = false;
        // Before 5 s everything connects; after that an attempt succeeds only once an EnsureServer
        // has run and started_socket is set, and restarted keeps the answer of the latest such
        // attempt.
        sim.accepts = [&](Ms now, const std::string&) {
            return now < 5s || (restarted = !sim.ensures.empty() && sim.started_socket.has_value());
        };
        sim.run_until(17s);
        // Case one connects at 7 s, so EnsureServer ran before the attempt at that same instant.
        EXPECT_EQ(sim.ensures, c.ensures);
        EXPECT_EQ(sim.attempts, c.attempts);
        EXPECT_EQ(sim.reloads, c.reloads);
        EXPECT_EQ(restarted, c.reloads == 1);
    }
}

// The drop at 5 s by stream end and the one at 10 s by a dispatched disconnect each lead to a 2 s
// pause; the connections at 7 s and 12 s each add a reload.
TEST(ConnectionLoopTest, EveryReconnectAfterTheFirstTriggersOneReload) {
    LoopSim sim;
    sim.at(5s, LoopSim::Incoming::StreamEnd);
    sim.at(10s, LoopSim::Incoming::DisconnectedEvent);
    sim.run_until(20s);
    EXPECT_EQ(attempt_times(sim), (std::vector<Ms>{0s, 7s, 12s}));
    EXPECT_EQ(sim.reloads, 2);
    EXPECT_EQ(sim.forgets, 3);
}

TEST(ConnectionLoopTest, ClientReplacedMidLoopReconnectsAtOnceWithoutRecovery) {
    LoopSim sim;
    // The client moves to a remote URL at 20 s while the old connection is still up.
    sim.at(20s, [](LoopSim& s) {
        s.client_url = "ws://other:3000/api/ws";
        s.client_socket.reset();
    });
    sim.run_until(31s);
    // Noticed at the next tick (30 s): no pause, no recovery, no ping to the old agent.
    EXPECT_EQ(sim.attempts.back(), (LoopSim::Attempt{30s, "ws://other:3000/api/ws"}));
    EXPECT_TRUE(sim.recoveries.empty());
    EXPECT_EQ(sim.pings, std::vector<Ms>{15s});
    // No attempt failed, so the backoff still has the 2000 ms it starts with.
    EXPECT_EQ(sim.machine.backoff(), 2000ms);
    EXPECT_TRUE(sim.serving);
    EXPECT_EQ(sim.reloads, 1);
}

TEST(ConnectionLoopTest, ClientReplacedThenConnectionDropsReconnectsWithoutPause) {
    LoopSim sim;
    // Only the URL changes here; client_socket keeps the old path.
    sim.at(20s, [](LoopSim& s) { s.client_url = "ws://other/api/ws"; });
    sim.at(21s, LoopSim::Incoming::DisconnectedEvent);
    sim.run_until(22s);
    // The dispatched disconnect at 21 s reconnects to the new URL at that same instant, with
    // neither a pause nor a recovery.
    EXPECT_EQ(sim.attempts.back(), (LoopSim::Attempt{21s, "ws://other/api/ws"}));
    EXPECT_TRUE(sim.recoveries.empty());
}

TEST(ConnectionLoopTest, BannersFollowTheConnectionAfterQueuedTextsWentBackToTheDraft) {
    LoopSim sim;
    sim.accepts = [](Ms now, const std::string&) { return now < 5s || now >= 8s; };
    // Set before the StreamEnd at the same time, so the recovery it triggers reports two dropped
    // messages.
    sim.at(5s, [](LoopSim& s) { s.queued_to_drop = 2; });
    sim.at(5s, LoopSim::Incoming::StreamEnd);
    sim.run_until(6s);
    EXPECT_EQ(sim.banner, "Disconnected. 2 queued message(s) were moved back to the draft.");
    // Each run resumes where the previous one stopped; start is not repeated.
    sim.run_until(7500ms);
    EXPECT_EQ(sim.banner, "Reconnecting to agent...");  // the attempt at 7 s failed
    sim.run_until(12s);
    EXPECT_EQ(attempt_times(sim), (std::vector<Ms>{0s, 7s, 11s}));
    EXPECT_EQ(sim.banner, std::nullopt);  // connected at 11 s
}

TEST(ConnectionLoopTest, APingThatCannotBeQueuedEndsTheConnection) {
    LoopSim sim;
    // Every ping is reported as not queued, and no Pong is scripted.
    sim.ping_queue_open = false;
    // The first tick at 15 s ends the connection at once, without waiting for three silent pings;
    // the run stops before the 2 s pause is over.
    sim.run_until(16s);
    EXPECT_EQ(sim.recoveries, std::vector<Ms>{15s});
    EXPECT_FALSE(sim.serving);
}

}  // namespace
}  // namespace telmor::chat
