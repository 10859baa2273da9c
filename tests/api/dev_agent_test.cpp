// The client against the dev agent: over its Unix socket, plain TCP and TLS with a certificate
// made for the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "api/agent_client.hpp"
#include "api/tls.hpp"
#include "api/ws_connection.hpp"
#include "support/dev_agent.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace telmor::api {
namespace {

using namespace events;
using ::testing::StartsWith;

// Every test drives its tasks through the one shared loop. tls starts empty and is set only in the
// TLS test before chat_turn hands it to connect.
class DevAgentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // All tests need the dev agent process, so without it they are skipped rather than failed.
        if (!test::DevAgent::available())
            GTEST_SKIP() << "node or the dev agent is missing";
    }

    // Events up to and including the turn's Done (or the end), skipping Connected.
    std::vector<ChatEvent> turn_events(const WsEvents& events) {
        std::vector<ChatEvent> out;
        // The outer dereference takes the task's result. An empty event ends the loop, so a stream
        // that ends without Done still returns what arrived.
        while (auto e = *test::run_task(loop, events.receive())) {
            if (std::holds_alternative<Connected>(*e))
                continue;
            out.push_back(*e);
            // Disconnected ends the turn too, instead of going on to call receive again.
            if (std::holds_alternative<Done>(*e) || std::holds_alternative<Disconnected>(*e))
                break;
        }
        return out;
    }

    // A chat turn: the streamed text of its chunks, and whether it ended with Done.
    std::pair<std::string, bool> chat_turn(const std::string& url, const AgentClient& client) {
        auto conn = *test::run_task(loop, connect(url, {std::chrono::seconds(15), tls}));
        // On any setup failure the test is marked failed and an empty pair is returned, so the
        // callers' checks on text and done fail as well.
        if (!conn.ok()) {
            ADD_FAILURE() << conn.error();
            return {};
        }
        auto session = *test::run_task(loop, client.create_session("claude-code", std::nullopt));
        if (!session.ok()) {
            ADD_FAILURE() << session.error();
            return {};
        }
        // "req-1" is the request id that every Chunk and the final Done of this turn must echo
        // back.
        EXPECT_TRUE(
            test::run_task(loop, conn->handle.send_message(session->id, "hello", "m1", {}, "req-1"))
                ->ok());
        std::string text;
        bool done = false;
        // turn_events stops at the first Done, so done reflects that single Done, and text joins
        // the chunks in arrival order.
        for (const auto& e : turn_events(conn->events)) {
            if (auto* c = std::get_if<Chunk>(&e)) {
                EXPECT_EQ(c->request_id, "req-1");
                text += c->text;
            }
            if (auto* d = std::get_if<Done>(&e))
                done = d->request_id == "req-1";
        }
        return {text, done};
    }

    rt::TestUiLoop loop;
    std::shared_ptr<boost::asio::ssl::context> tls;
};

TEST_F(DevAgentTest, OverTheUnixSocket) {
    test::DevAgent agent;
    AgentClient client;
    client.set_socket(agent.socket_path());
    EXPECT_TRUE(*test::run_task(loop, client.health()));
    auto health = *test::run_task(loop, client.health_data());
    ASSERT_TRUE(health);
    EXPECT_EQ((*health)["status"], "ok");

    auto status = *test::run_task(loop, client.action("git.status", Json::object()));
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_TRUE(status->success);
    ASSERT_TRUE(status->data);
    EXPECT_TRUE((*status->data)["branch"].is_string());

    // An unknown action is a well-formed refusal, not a transport error: ok() holds while success
    // is false and error is set.
    auto unknown = *test::run_task(loop, client.action("no.such.action", Json::object()));
    ASSERT_TRUE(unknown.ok());
    EXPECT_FALSE(unknown->success);
    EXPECT_TRUE(unknown->error);

    auto created = *test::run_task(loop, client.create_session("claude-code", std::nullopt));
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_FALSE(created->id.empty());
    // With no filter the list must include the session just created.
    auto sessions = *test::run_task(loop, client.list_sessions_filtered(std::nullopt));
    ASSERT_TRUE(sessions.ok()) << sessions.error();
    EXPECT_TRUE(std::any_of(sessions->begin(), sessions->end(),
                            [&](const ChatSession& s) { return s.id == created->id; }));

    auto [text, done] = chat_turn(client.ws_url(), client);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(done);
}

TEST_F(DevAgentTest, RemoteOverTcpWithAKey) {
    // Port 0 lets the agent pick a free port, read back through port(). The key's '&' and space
    // are what require percent-encoding in the WebSocket URL.
    test::DevAgent agent({"--port", "0", "--api-key", "k&y 1"}, "serve");
    ASSERT_TRUE(agent.port());
    const std::string url = "http://127.0.0.1:" + std::to_string(*agent.port());
    auto client = AgentClient::remote(url, "k&y 1");
    auto status = *test::run_task(loop, client.action("git.status", Json::object()));
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_TRUE(status->success);

    auto wrong = *test::run_task(
        loop, AgentClient::remote(url, "nope").action("git.status", Json::object()));
    ASSERT_TRUE(wrong.ok());
    EXPECT_FALSE(wrong->success);  // refused, not retried as a transport failure

    // The key travels percent-encoded in the WebSocket URL and the agent accepts it.
    auto [text, done] = chat_turn(client.ws_url(), client);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(done);
}

// A self-signed certificate for "localhost" only, made with the openssl command.
struct Certificate {
    // The key is written unencrypted (-nodes), so the agent can load it without a passphrase. Any
    // openssl failure leaves ok false, and its output is discarded.
    Certificate() {
        cert = dir.path() + "/cert.pem";
        key = dir.path() + "/key.pem";
        const std::string cmd =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost -keyout " +
            key + " -out " + cert + " >/dev/null 2>&1";
        ok = std::system(cmd.c_str()) == 0;
    }
    test::TempDir dir;
    std::string cert;
    std::string key;
    bool ok = false;
};

TEST_F(DevAgentTest, RemoteOverTlsVerifiesCertificateAndHostName) {
    Certificate certificate;
    ASSERT_TRUE(certificate.ok) << "openssl could not make a certificate";
    test::DevAgent agent(
        {"--port", "0", "--tls-cert", certificate.cert, "--tls-key", certificate.key}, "serve");
    const std::string port = std::to_string(*agent.port());
    {
        // The trust setting holds only inside this block. Both the client and the fixture's tls
        // context are made while it holds, so both trust the test certificate.
        test::ScopedEnv trust("SSL_CERT_FILE", certificate.cert);
        auto client = AgentClient::remote("https://localhost:" + port,
                                          std::nullopt);  // its TLS context trusts the cert
        // chat_turn's WebSocket uses this fixture context, not the client's, so it has to be built
        // here under the same trust.
        tls = make_tls_client_context();
        auto status = *test::run_task(loop, client.action("git.status", Json::object()));
        ASSERT_TRUE(status.ok()) << status.error();
        EXPECT_TRUE(status->success);
        EXPECT_TRUE(*test::run_task(loop, client.health()));

        auto [text, done] = chat_turn(client.ws_url(), client);
        // An https base becomes wss with the /api/ws path on the same host and port.
        EXPECT_EQ(client.ws_url(), "wss://localhost:" + port + "/api/ws");
        EXPECT_TRUE(done);
        EXPECT_FALSE(text.empty());

        // Trusted certificate, wrong name: 127.0.0.1 is not in it.
        auto by_ip = AgentClient::remote("https://127.0.0.1:" + port, std::nullopt);
        // A 1ms retry base keeps the failing attempts short.
        by_ip.timings.retry_base = std::chrono::milliseconds(1);
        auto mismatch = *test::run_task(loop, by_ip.action("git.status", Json::object()));
        // A TLS failure surfaces as a transport error (not ok), unlike the wrong API key, which is
        // answered with success false.
        ASSERT_FALSE(mismatch.ok());
        EXPECT_THAT(mismatch.error(), StartsWith("Connection failed: "));
    }
    // Not trusted at all.
    const std::string nothing = certificate.dir.path() + "/none.pem";
    test::ScopedEnv no_trust("SSL_CERT_FILE", nothing);
    test::ScopedEnv no_dir("SSL_CERT_DIR", nothing);
    auto untrusted = AgentClient::remote("https://localhost:" + port, std::nullopt);
    untrusted.timings.retry_base = std::chrono::milliseconds(1);
    auto refused = *test::run_task(loop, untrusted.action("git.status", Json::object()));
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.error(), StartsWith("Connection failed: "));
    EXPECT_FALSE(*test::run_task(loop, untrusted.health()));
    // The context is rebuilt under the empty trust, since the earlier one still trusts the
    // certificate.
    tls = make_tls_client_context();
    auto ws = *test::run_task(
        loop, connect("wss://localhost:" + port + "/api/ws", {std::chrono::seconds(15), tls}));
    ASSERT_FALSE(ws.ok());
    // The WebSocket path reports with its own error prefix.
    EXPECT_THAT(ws.error(), StartsWith("WebSocket connect failed: "));
}

}  // namespace
}  // namespace telmor::api
