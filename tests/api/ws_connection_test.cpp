// The chat WebSocket over a Unix socket against a server whose frames the tests script.
#include "api/ws_connection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "support/log_capture.hpp"
#include "support/raw_server.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace telmor::api {
namespace {

using namespace events;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class WsTest : public ::testing::Test {
  protected:
    std::string path() const { return dir.path() + "/agent.sock"; }

    WsConnection open() {
        auto result = *test::run_task(loop, connect("unix://" + path()));
        if (!result.ok())
            ADD_FAILURE() << result.error();
        return std::move(result).value();
    }

    std::optional<ChatEvent> next(const WsEvents& events) {
        // Yields no value once the event stream has ended, which is what stops drain.
        return *test::run_task(loop, events.receive());
    }

    // Every event up to the end of the queue.
    std::vector<ChatEvent> drain(const WsEvents& events) {
        std::vector<ChatEvent> out;
        while (auto e = next(events))
            out.push_back(std::move(*e));
        return out;
    }

    rt::TestUiLoop loop;
    test::TempDir dir;
};

// Invalid JSON, a chunk without request_id and binary frames produce no event. Connected always
// comes first, and Disconnected comes last after the close.
TEST_F(WsTest, ConnectedFirstThenFramesThenDisconnectedAfterClose) {
    test::WsUnixServer server(path(), [](test::WsPeer& peer) {
        peer.send(R"({"type":"chunk","request_id":"r","data":{"text":"a"}})");
        peer.send("not json");
        peer.send(R"({"type":"chunk","data":{"text":"no request id"}})");
        peer.send_binary("\x01\x02");
        peer.send(R"({"type":"done","request_id":"r"})");
        peer.close();
    });
    auto conn = open();
    EXPECT_THAT(drain(conn.events), ElementsAre(ChatEvent(Connected{}), ChatEvent(Chunk{"r", "a"}),
                                                ChatEvent(Done{"r"}), ChatEvent(Disconnected{})));
    EXPECT_THAT(server.upgrade_targets(), ElementsAre("/api/ws"));
    // Over a Unix socket the upgrade request goes to /api/ws with Host: localhost.
    EXPECT_THAT(server.upgrade_hosts(), ElementsAre("localhost"));
}

TEST_F(WsTest, OutgoingFramesInOrderAndExactText) {
    std::mutex mutex;
    std::vector<std::string> received;
    test::WsUnixServer server(path(), [&](test::WsPeer& peer) {
        while (auto text = peer.read()) {
            std::lock_guard lock(mutex);
            received.push_back(*text);
        }
    });
    auto conn = open();
    ASSERT_TRUE(test::run_task(loop, conn.handle.send_message("s1", "hi", "", {}, "r1"))->ok());
    ASSERT_TRUE(test::run_task(loop, conn.handle.cancel("r1"))->ok());
    ASSERT_TRUE(test::run_task(loop, conn.handle.ping())->ok());
    // The server records frames on its own thread, so the count is read under the mutex. The loop
    // runs in 5 ms steps for up to 10 s so that the writes can finish.
    auto count = [&] {
        std::lock_guard lock(mutex);
        return received.size();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count() < 3 && std::chrono::steady_clock::now() < deadline)
        loop.run_for(std::chrono::milliseconds(5));
    std::lock_guard lock(mutex);
    // Frames are compact JSON with keys in alphabetical order at each level, and an empty
    // message_id is still sent.
    EXPECT_THAT(
        received,
        ElementsAre(
            R"({"action":"chat.send","params":{"message":"hi","message_id":"","session_id":"s1"},"request_id":"r1","type":"action"})",
            R"({"request_id":"r1","type":"cancel"})", R"({"type":"ping"})"));
}

TEST_F(WsTest, SendsFailOnceTheWriterHasEnded) {
    test::WsUnixServer server(path(), [](test::WsPeer& peer) { peer.close(); });
    auto conn = open();
    EXPECT_THAT(drain(conn.events), ElementsAre(ChatEvent(Connected{}), ChatEvent(Disconnected{})));
    // The writer learns of the dead peer only when a frame fails; keep sending until it has.
    std::optional<std::string> failure;
    for (int i = 0; i < 100 && !failure; ++i) {
        auto r = *test::run_task(loop, conn.handle.ping());
        if (!r.ok())
            failure = r.error();
    }
    // At most 100 pings are sent; the first one to fail must report that the send channel is
    // closed. After that every send fails, as do sends from a default-constructed handle.
    EXPECT_EQ(failure, std::optional<std::string>("WebSocket send channel closed"));
    EXPECT_FALSE(test::run_task(loop, conn.handle.ping())->ok());
    EXPECT_FALSE(test::run_task(loop, WsHandle{}.ping())->ok());
}

TEST_F(WsTest, SlowConsumerLosesNothing) {
    // Every frame must arrive in order, so the full queue has to hold the sender back rather than
    // drop frames.
    constexpr int frames = 1000;  // far more than the incoming queue holds
    test::WsUnixServer server(path(), [](test::WsPeer& peer) {
        for (int i = 0; i < frames; ++i) {
            peer.send(R"({"type":"chunk","request_id":"r","data":{"text":")" + std::to_string(i) +
                      R"("}})");
        }
        peer.close();
    });
    auto conn = open();
    auto events = drain(conn.events);
    // The count is 1000 chunks plus Connected and Disconnected, which is 1002; chunk i sits at
    // index i + 1 because Connected comes first.
    ASSERT_EQ(events.size(), frames + 2u);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(events[static_cast<size_t>(i) + 1], ChatEvent(Chunk{"r", std::to_string(i)}))
            << i;
    }
    EXPECT_EQ(events.back(), ChatEvent(Disconnected{}));
}

TEST_F(WsTest, LeavingTheConnectionClosesTheSocket) {
    // The server streams without end; a reader blocked on a full queue must still go away.
    std::atomic<bool> peer_gone{false};
    test::WsUnixServer server(path(), [&](test::WsPeer& peer) {
        while (peer.send(R"({"type":"chunk","request_id":"r","data":{"text":"x"}})")) {
        }
        peer_gone = true;
    });
    {
        auto conn = open();
        ASSERT_TRUE(next(conn.events));  // Connected
        ASSERT_TRUE(next(conn.events));  // the stream runs
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!peer_gone && std::chrono::steady_clock::now() < deadline)
        loop.run_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(peer_gone);
}

TEST_F(WsTest, ConnectFailures) {
    test::LogCapture logs;
    auto missing = *test::run_task(loop, connect("unix://" + dir.path() + "/none.sock"));
    ASSERT_FALSE(missing.ok());
    // The OS error text is appended, and before failing only the "WS connecting via Unix socket"
    // line is logged.
    EXPECT_EQ(missing.error(), "Unix WS connect failed: No such file or directory");
    EXPECT_EQ(logs.messages("WS "), std::vector<std::string>{"WS connecting via Unix socket"});

    // Accepts but never answers the upgrade.
    auto silent =
        test::RawHttpServer::on_unix(path(), [](const std::string&) { return test::hang_reply(); });
    // The 200 ms in the options is the handshake limit, and the error quotes it in milliseconds.
    auto hang = *test::run_task(
        loop, connect("unix://" + path(), {std::chrono::milliseconds(200), nullptr}));
    ASSERT_FALSE(hang.ok());
    EXPECT_EQ(hang.error(), "WS handshake failed: no answer within 200 ms");

    // An upper-case scheme, an http URL and a ws URL with an empty host all fail before any
    // connect is made.
    for (const char* url : {"UNIX:///tmp/x", "http://127.0.0.1:1/api/ws", "ws://"}) {
        auto r = *test::run_task(loop, connect(url));
        ASSERT_FALSE(r.ok()) << url;
        EXPECT_THAT(r.error(), StartsWith("WebSocket connect failed: ")) << url;
    }
}

// Neither a log line nor the error (which the connection loop logs and shows) holds the key,
// also when the URL does not parse.
TEST_F(WsTest, KeyIsRedactedInTheLog) {
    // One URL points at a port with no listener and the rest do not parse. Each must fail without
    // the key appearing in the error, any log message or any field, while "WS connecting" is still
    // logged.
    const char* urls[] = {
        "ws://127.0.0.1:1/api/ws?api_key=top-secret",
        "ws://bad host/api/ws?api_key=top-secret",
        "wss://h?x=1 2/api/ws?api_key=top-secret",
        "ws:///api/ws?api_key=top-secret",
    };
    for (const char* url : urls) {
        test::LogCapture logs;
        auto result = *test::run_task(loop, connect(url));
        ASSERT_FALSE(result.ok()) << url;
        EXPECT_EQ(result.error().find("top-secret"), std::string::npos) << result.error();
        for (const auto& e : logs.entries()) {
            EXPECT_EQ(e.message.find("top-secret"), std::string::npos) << e.message;
            for (const auto& f : e.fields)
                EXPECT_EQ(f.value.find("top-secret"), std::string::npos) << e.message;
        }
        EXPECT_TRUE(logs.contains("WS connecting")) << url;
    }
}

}  // namespace
}  // namespace telmor::api
