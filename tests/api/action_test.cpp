// Actions, health and the account backend against raw servers whose bytes the tests control.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <thread>

#include "api/agent_client.hpp"
#include "base/runtime/net_runtime.hpp"
#include "base/runtime/run_on.hpp"
#include "support/raw_server.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace telmor::api {
namespace {

using std::chrono::milliseconds;
using test::http_reply;
using test::RawReply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// This is the retry pause base of the test clients. The refusal tests below expect four attempts
// with pauses doubling from it.
constexpr milliseconds base(40);

// Replies in order; the last one repeats.
test::RawHttpServer::Handler script(std::vector<RawReply> replies) {
    // Every copy of the returned handler shares one queue and one lock, so replies are handed out
    // in order across calls and connections.
    auto queue = std::make_shared<std::deque<RawReply>>(replies.begin(), replies.end());
    auto mutex = std::make_shared<std::mutex>();
    return [queue, mutex](const std::string&) {
        std::lock_guard lock(*mutex);
        RawReply r = queue->front();
        // The last reply is never popped, so script({a, b}) answers a, b, b, b and so on, and
        // never reads an empty deque.
        if (queue->size() > 1)
            queue->pop_front();
        return r;
    };
}

std::string body_of(const std::string& request) {
    // Assumes a request head ended by a blank line; everything after it is the body.
    return request.substr(request.find("\r\n\r\n") + 4);
}

// A path where a socket file exists but nothing listens.
std::string refused_socket(const test::TempDir& dir) {
    const std::string path = dir.path() + "/dead.sock";
    // bind creates the socket file, and closing without listen leaves it in place. A connect then
    // fails with "Connection refused" rather than "No such file or directory".
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // snprintf cuts a path too long for sun_path instead of writing past it.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    return path;
}

// An answer whose data nests 100,000 arrays deep.
std::string deeply_nested_answer() {
    // The result is syntactically valid JSON, so only its depth can make the client reject it.
    return R"({"success":true,"data":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
}

// A TCP port with nothing listening.
int free_port() {
    // The server is destroyed on return, so the port was just bound and now has no listener.
    auto server = test::RawHttpServer::on_tcp(script({test::close_reply()}));
    return server->port();
}

class ActionTest : public ::testing::Test {
  protected:
    // The short bounds keep failing cases quick; the slow-answer test relies on its 1200 ms server
    // lasting well past 300 ms.
    AgentClient local(const std::string& path) const {
        AgentClient c;
        c.socket = path;
        c.timings.retry_base = base;
        c.timings.exchange = milliseconds(300);
        c.timings.backend_request = milliseconds(300);
        return c;
    }
    AgentClient remote(const std::string& url,
                       std::optional<std::string> key = std::nullopt) const {
        AgentClient c = AgentClient::remote(url, std::move(key));
        // Remote clients take the same bounds as local ones, so both transports are tested under
        // equal timings.
        c.timings = local("").timings;
        return c;
    }
    Result<ActionResponse> act(const AgentClient& c, const std::string& name = "git.status",
                               Json params = Json::object()) {
        // Dereferences run_task's result, assuming the task finished within run_task's bound.
        return *test::run_task(loop, c.action(name, std::move(params)));
    }

    rt::TestUiLoop loop;
    test::TempDir dir;
};

// Only a request that never reached the agent whole is sent again: once written, the agent may
// have acted on it (a push, a delete), whatever came back.
TEST_F(ActionTest, LocalRetryRule) {
    struct Case {
        const char* name;
        std::vector<RawReply> replies;
        size_t attempts;
        bool answered;
        const char* error_prefix;
    };
    // Every case expects exactly one attempt. Once a request was written, even a close without an
    // answer must not be sent again.
    const Case cases[] = {
        {"plain-text page",
         {http_reply(500, "Internal error", "text/plain")},
         1,
         false,
         "Parse response: "},
        {"JSON that is not an answer",
         {http_reply(200, R"({"ok":true})")},
         1,
         false,
         "Parse: missing field `success`"},
        {"status 500 with an answer",
         {http_reply(500, R"({"success":false,"error":"disk full"})")},
         1,
         true,
         ""},
        {"closed without answer", {test::close_reply()}, 1, false, "Send failed: "},
        {"cut body",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"succ",
           RawReply::Mode::AnswerThenClose}},
         1,
         false,
         "Read body: "},
        // Neither is a parse error to the plain parser: the first was an escaping exception, the
        // second a stack overflow in the answer's copy.
        {"a number no double holds",
         {http_reply(200, R"({"success":true,"data":{"n":1e400}})")},
         1,
         false,
         "Parse response: "},
        {"nested deeper than any answer",
         {http_reply(200, deeply_nested_answer())},
         1,
         false,
         "Parse response: nested deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one path; the server from the previous iteration is destroyed at the
        // end of its loop body before the next one binds.
        const std::string path = dir.path() + "/agent.sock";
        auto server = test::RawHttpServer::on_unix(path, script(c.replies));
        auto result = act(local(path));
        EXPECT_EQ(server->count(), c.attempts);
        // A 500 status whose body is a well-formed answer counts as ok; only the transport or
        // parse failures are errors.
        ASSERT_EQ(result.ok(), c.answered) << (result.ok() ? "" : result.error());
        if (!c.answered) {
            EXPECT_THAT(result.error(), StartsWith(c.error_prefix));
        }
    }
}

// An answer that takes longer than every bound the client has (here several times the test
// client's 300 ms) arrives: the request was delivered once. And an agent that dies while the
// call waits ends it, without the request being sent again.
TEST_F(ActionTest, ASlowAnswerIsAwaitedAndADeadAgentEndsTheWait) {
    const auto slow = milliseconds(1200);
    // Runs the same scenario over a Unix socket and over TCP.
    for (const bool remote_agent : {false, true}) {
        SCOPED_TRACE(remote_agent ? "remote" : "local");
        const std::string path = dir.path() + "/agent.sock";
        const auto make = [&](test::RawHttpServer::Handler handler) {
            return remote_agent ? test::RawHttpServer::on_tcp(std::move(handler))
                                : test::RawHttpServer::on_unix(path, std::move(handler));
        };
        const auto client_of = [&](const test::RawHttpServer& server) {
            return remote_agent ? remote(server.url()) : local(path);
        };

        // The sleep is four times the 300 ms exchange bound, so any bound on the wait for an
        // answer would have fired.
        auto slow_server = make([&](const std::string&) {
            std::this_thread::sleep_for(slow);
            return http_reply(200, R"({"success":true,"data":"pushed"})");
        });
        auto pushed = act(client_of(*slow_server), "git.push");
        ASSERT_TRUE(pushed.ok()) << pushed.error();
        EXPECT_EQ(pushed->data, Json("pushed"));
        EXPECT_EQ(slow_server->count(), 1u);
        // The server is destroyed before the next one binds the same socket path.
        slow_server.reset();

        auto silent = make(script({test::hang_reply()}));
        std::optional<Result<ActionResponse>> result;
        auto handle = rt::spawn(loop.executor(), [&]() -> rt::Task<void> {
            const AgentClient client = client_of(*silent);
            result.emplace(co_await client.action("git.push", Json::object()));
        });
        // No result after 1200 ms shows that a silent but connected agent does not end the call by
        // time.
        loop.run_for(slow);
        EXPECT_FALSE(result.has_value()) << "gave up on an agent that was still there";
        EXPECT_EQ(silent->count(), 1u);
        silent.reset();  // the agent dies: its connections close
        // run_until reports whether the predicate became true; false would mean the closed
        // connection never ended the wait.
        ASSERT_TRUE(loop.run_until([&] { return result.has_value(); }));
        ASSERT_FALSE(result->ok());
        // The two transports report a dead agent with different prefixes.
        EXPECT_THAT(result->error(),
                    StartsWith(remote_agent ? "Request failed: " : "Send failed: "));
    }
}

TEST_F(ActionTest, LocalAnswerIsReturnedWithItsFields) {
    const std::string path = dir.path() + "/agent.sock";
    auto server = test::RawHttpServer::on_unix(
        path,
        script({http_reply(500, R"({"success":false,"error":"disk full","duration_ms":7})")}));
    auto result = act(local(path));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->error, std::optional<std::string>("disk full"));
    // The body's fields come through even though the status was 500.
    EXPECT_EQ(result->duration_ms, std::optional<std::uint64_t>(7));
}

TEST_F(ActionTest, LocalRefusedMakesFourAttemptsWithTheRetryPauses) {
    const auto start = std::chrono::steady_clock::now();
    auto result = act(local(refused_socket(dir)));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Unix connect failed: Connection refused");
    // Only a lower bound is checked: four attempts mean three pauses of base, 2·base and 4·base,
    // 280 ms in all.
    EXPECT_GE(std::chrono::steady_clock::now() - start, base * 7);  // 1 + 2 + 4 pauses
}

// A socket that cannot connect says why, after the retries, and leaves no descriptor open.
TEST_F(ActionTest, LocalConnectFailuresSayWhyAndKeepNoDescriptor) {
    struct Case {
        const char* name;
        std::string path;
        const char* why;
    };
    // The 200-character file name cannot fit a Unix socket address, which gives the "File name too
    // long" error.
    const Case cases[] = {
        {"nothing listens", refused_socket(dir), "Connection refused"},
        {"no socket file", dir.path() + "/missing.sock", "No such file or directory"},
        {"a path too long for an address", dir.path() + "/" + std::string(200, 's') + ".sock",
         "File name too long"},
    };
    // Counts entries of /proc/self/fd. The directory iterator's own descriptor is counted in both
    // readings, so it cancels out.
    const auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    for (const auto& c : cases)
        (void)act(local(c.path));  // the network runtime's own descriptors are made by now
    const auto before = open_descriptors();
    for (const auto& c : cases) {
        auto result = act(local(c.path));
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), std::string("Unix connect failed: ") + c.why) << c.name;
    }
    // Equal counts show that every failed attempt, including its retries, closed its socket.
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(ActionTest, RemoteRetryRule) {
    struct Case {
        const char* name;
        std::vector<RawReply> replies;
        size_t attempts;
        bool answered;
        const char* error_prefix;
    };
    // The remote client words its failures differently from the local one ("Failed to parse
    // response: ", "Request failed: ").
    const Case cases[] = {
        {"502 with HTML",
         {http_reply(502, "<html>Bad Gateway</html>", "text/html")},
         1,
         false,
         "Failed to parse response: "},
        {"JSON that is not an answer",
         {http_reply(200, R"({"data":1})")},
         1,
         false,
         "Failed to parse response: "},
        {"status 500 with an answer", {http_reply(500, R"({"success":false})")}, 1, true, ""},
        {"closed after the request", {test::close_reply()}, 1, false, "Request failed: "},
        {"a number no double holds",
         {http_reply(200, R"({"success":true,"data":{"n":1e400}})")},
         1,
         false,
         "Failed to parse response: "},
        {"nested deeper than any answer",
         {http_reply(200, deeply_nested_answer())},
         1,
         false,
         "Failed to parse response: nested deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = test::RawHttpServer::on_tcp(script(c.replies));
        // The explicit 5 s bound on run_task gives the TCP cases more room than the default.
        auto result =
            *test::run_task(loop, remote(server->url()).action("git.status", Json::object()),
                            std::chrono::seconds(5));
        EXPECT_EQ(server->count(), c.attempts);
        ASSERT_EQ(result.ok(), c.answered) << (result.ok() ? "" : result.error());
        if (!c.answered) {
            EXPECT_THAT(result.error(), StartsWith(c.error_prefix));
        }
    }
}

TEST_F(ActionTest, RemoteRefusedIsRetriedAndNoSchemeIsNot) {
    const auto start = std::chrono::steady_clock::now();
    // free_port leaves a port with no listener, so every connect is refused and retried as on the
    // local path.
    auto refused = act(remote("http://127.0.0.1:" + std::to_string(free_port())));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Connection failed: Connection refused");
    EXPECT_GE(std::chrono::steady_clock::now() - start, base * 7);

    AgentClient nowhere;                                 // neither socket nor URL
    // A one-hour pause means any retry would stall far past the test's bound, so a passing test
    // proves the request was not retried.
    nowhere.timings.retry_base = std::chrono::hours(1);  // a retry would hang the test
    auto none = act(nowhere);
    ASSERT_FALSE(none.ok());
    EXPECT_THAT(none.error(), StartsWith("Request failed: "));
}

TEST_F(ActionTest, LocalRequestBytes) {
    const std::string path = dir.path() + "/agent.sock";
    auto server =
        test::RawHttpServer::on_unix(path, script({http_reply(200, R"({"success":true})")}));
    Json params = Json::object();
    params["project_id"] = "p1";
    params["model"] = "m";
    auto with_key = local(path);
    with_key.api_key = "k-1";
    // Only the first request carries a key, so its bytes must show the Authorization header and
    // the second request's must not.
    ASSERT_TRUE(act(with_key, "chat.sessions.create", params).ok());
    ASSERT_TRUE(act(local(path), "git.status", Json::object()).ok());
    const std::string body =
        R"({"action":"chat.sessions.create","params":{"model":"m","project_id":"p1"}})";
    const std::string bare = R"({"action":"git.status","params":{}})";
    auto arrivals = server->arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    // The local head order is Content-Type, Host, then Authorization when a key is set, then
    // Content-Length.
    EXPECT_EQ(arrivals[0].bytes,
              "POST /api/action HTTP/1.1\r\nContent-Type: application/json\r\nHost: localhost\r\n"
              "Authorization: Bearer k-1\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(arrivals[1].bytes,
              "POST /api/action HTTP/1.1\r\nContent-Type: application/json\r\nHost: localhost\r\n"
              "Content-Length: " +
                  std::to_string(bare.size()) + "\r\n\r\n" + bare);

    ASSERT_TRUE(*test::run_task(loop, with_key.health()));
    // The health request is a bare GET with no Authorization header, even from the client with a
    // key.
    EXPECT_EQ(server->arrivals().at(2).bytes, "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n");
}

// What an exchange with the local agent costs the UI thread: no hop at all. The UI thread waits
// for the agent's answer itself, and the bound of a health request that was answered in time is
// dropped where its timer lives. The agent answers a little late, so each exchange waits for it.
TEST_F(ActionTest, ALocalExchangeNeverHopsToTheUiThread) {
    const std::string path = dir.path() + "/agent.sock";
    auto server = test::RawHttpServer::on_unix(path, [](const std::string&) {
        // The 50 ms delay makes each exchange really wait for the answer, so a hop would show if
        // waiting used one.
        std::this_thread::sleep_for(milliseconds(50));
        return http_reply(200, R"({"success":true})");
    });
    const AgentClient client = local(path);
    // Hops to the UI thread while `task` runs, and shortly after (a late cancelled timer).
    const auto hops = [&](auto task) {
        const auto before = loop.hops();
        EXPECT_TRUE(test::run_task(loop, std::move(task)).has_value());
        loop.run_for(milliseconds(100));
        return loop.hops() - before;
    };
    EXPECT_EQ(hops(client.action("git.status", Json::object())), 0u);
    EXPECT_EQ(hops(client.health()), 0u);
    EXPECT_EQ(hops(client.health_data()), 0u);
    // Each of the three exchanges reached the agent once.
    EXPECT_EQ(server->count(), 3u);
}

// A task that runs off the UI thread waits on the network runtime instead, with the same
// results: an answer, and a bound that ends a silent agent's wait.
TEST_F(ActionTest, ALocalExchangeAwaitedOffTheUiThreadWaitsOnTheNetworkRuntime) {
    const std::string path = dir.path() + "/agent.sock";
    // Only GET /health is delayed, by 400 ms, four times the 100 ms exchange bound set below;
    // actions are answered at once.
    auto server = test::RawHttpServer::on_unix(path, [](const std::string& request) {
        if (request.starts_with("GET"))
            std::this_thread::sleep_for(milliseconds(400));
        return http_reply(200, R"({"success":true,"data":{"n":1}})");
    });
    AgentClient client = local(path);
    client.timings.exchange = milliseconds(100);
    auto answered = test::run_task(
        loop, rt::run_on(rt::net_executor(), client.action("git.status", Json::object())));
    ASSERT_TRUE(answered && answered->ok()) << (answered ? answered->error() : "no result");
    EXPECT_EQ((*answered)->data, Json({{"n", 1}}));
    auto silent = test::run_task(loop, rt::run_on(rt::net_executor(), client.health_data()));
    ASSERT_TRUE(silent.has_value());
    // The outer optional says the task finished; the empty inner value says the 100 ms bound ended
    // the health wait without data.
    EXPECT_FALSE(silent->has_value()) << "the bound ended the wait";
}

TEST_F(ActionTest, HeaderInjectionThroughTheKeyIsRefused) {
    const std::string path = dir.path() + "/agent.sock";
    auto server =
        test::RawHttpServer::on_unix(path, script({http_reply(200, R"({"success":true})")}));
    auto c = local(path);
    // The CR LF in the key would start a new header line if it were written as is.
    c.api_key = "k\r\nX-Evil: 1";
    auto result = act(c);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Build request: invalid HTTP header value");
    // No request reached the server, so the key is checked before anything is sent.
    EXPECT_EQ(server->count(), 0u);
}

TEST_F(ActionTest, RemoteRequestBytes) {
    auto server = test::RawHttpServer::on_tcp(script({http_reply(200, R"({"success":true})")}));
    // A trailing slash in the URL is kept, giving the path "//api/action". The remote head puts
    // Host first, unlike the local one.
    ASSERT_TRUE(act(remote(server->url() + "/", "key"), "git.fetch").ok());
    const std::string body = R"({"action":"git.fetch","params":{}})";
    const std::string host = "127.0.0.1:" + std::to_string(server->port());
    EXPECT_EQ(server->arrivals().at(0).bytes,
              "POST //api/action HTTP/1.1\r\nHost: " + host +
                  "\r\nContent-Type: application/json\r\nAuthorization: Bearer key\r\n"
                  "Content-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(*test::run_task(loop, remote(server->url(), "key").health()));
    EXPECT_EQ(server->arrivals().at(1).bytes, "GET /health HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
}

// Remote health accepts any HTTP answer, even a 404 text page. health_data and local health need a
// body that parses as JSON.
TEST_F(ActionTest, HealthCountsAnyRemoteAnswerButOnlyJsonLocally) {
    struct Case {
        const char* name;
        RawReply reply;
        bool remote_health;
        bool has_data;
        bool local_health;
    };
    const Case cases[] = {
        {"404 text", http_reply(404, "Not Found", "text/plain"), true, false, false},
        {"404 JSON", http_reply(404, R"({"error":"x"})"), true, true, true},
        {"200 JSON", http_reply(200, R"({"status":"ok"})"), true, true, true},
        {"closed", test::close_reply(), false, false, false},
        {"JSON with a number out of range", http_reply(200, R"({"n":1e400})"), true, false, false},
        {"no answer", test::hang_reply(), false, false, false},
    };
    // Bounds each remote task so the "no answer" case cannot stall the test.
    constexpr auto bound = std::chrono::seconds(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tcp = test::RawHttpServer::on_tcp(script({c.reply}));
        EXPECT_EQ(*test::run_task(loop, remote(tcp->url()).health(), bound), c.remote_health);
        EXPECT_EQ(test::run_task(loop, remote(tcp->url()).health_data(), bound)->has_value(),
                  c.has_data);
        const std::string path = dir.path() + "/agent.sock";
        auto unix_server = test::RawHttpServer::on_unix(path, script({c.reply}));
        EXPECT_EQ(*test::run_task(loop, local(path).health()), c.local_health);
        EXPECT_EQ(unix_server->count(), 1u);  // no retry
    }
    // A client with neither socket nor URL, and one aimed at a refused socket, both report
    // unhealthy.
    EXPECT_FALSE(*test::run_task(loop, AgentClient{}.health()));
    EXPECT_FALSE(*test::run_task(loop, local(refused_socket(dir)).health()));
}

TEST_F(ActionTest, BackendUrlFromHealthData) {
    struct Case {
        const char* health;
        const char* expected;
    };
    // A string URL is used as given, even "". Anything else, including an unparseable body, falls
    // back to the default.
    const Case cases[] = {
        {R"({"backend":{"url":"https://acct.example"}})", "https://acct.example"},
        {R"({"backend":{"url":""}})", ""},
        {R"({"backend":{"url":5}})", "http://127.0.0.1:4100"},
        {R"({"backend":"x"})", "http://127.0.0.1:4100"},
        {R"({})", "http://127.0.0.1:4100"},
        {"not json", "http://127.0.0.1:4100"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path() + "/agent.sock";
        auto server = test::RawHttpServer::on_unix(path, script({http_reply(200, c.health)}));
        EXPECT_EQ(*test::run_task(loop, local(path).backend_url()), c.expected) << c.health;
    }
    EXPECT_EQ(*test::run_task(loop, AgentClient{}.backend_url()), "http://127.0.0.1:4100");
}

TEST_F(ActionTest, BackendActionRequestAndBearerFallback) {
    auto server = test::RawHttpServer::on_tcp(
        script({http_reply(401, R"({"success":false,"error":"denied"})")}));
    struct Case {
        std::optional<std::string> client_key;
        std::optional<std::string> token;
        const char* expected_header;  // nullptr: none
    };
    // A given token overrides the client's key; with neither, the request carries no Authorization
    // header.
    const Case cases[] = {
        {"client", std::nullopt, "Authorization: Bearer client\r\n"},
        {"client", "acct", "Authorization: Bearer acct\r\n"},
        {std::nullopt, std::nullopt, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto client = local(dir.path() + "/unused.sock");  // the socket is never used here
        client.api_key = c.client_key;
        auto result = *test::run_task(
            loop, client.backend_action(server->url() + "//", c.token, "users.login",
                                        {{"email", "e"}, {"password", "p"}}));
        // A 401 with a well-formed answer succeeds at the transport level, carrying success false
        // and the server's error text.
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_FALSE(result->success);
        EXPECT_EQ(result->error, std::optional<std::string>("denied"));
        const std::string bytes = server->arrivals().at(i).bytes;
        EXPECT_THAT(bytes, StartsWith("POST /api/action HTTP/1.1\r\n"));
        EXPECT_EQ(body_of(bytes),
                  R"({"action":"users.login","params":{"email":"e","password":"p"}})");
        if (c.expected_header) {
            EXPECT_THAT(bytes, HasSubstr(c.expected_header));
        } else {
            EXPECT_THAT(bytes, ::testing::Not(HasSubstr("Authorization")));
        }
    }
}

TEST_F(ActionTest, BackendActionFailures) {
    struct Case {
        const char* name;
        RawReply reply;
        const char* error_prefix;
    };
    const Case cases[] = {
        {"HTML", http_reply(502, "<html/>", "text/html"), "Failed to parse backend response: "},
        {"no answer", test::hang_reply(), "Backend request failed: operation timed out"},
        {"cut body",
         {"HTTP/1.1 200 OK\r\nContent-Length: 80\r\n\r\n{", RawReply::Mode::Answer},
         "Failed to parse backend response: "},
        {"closed", test::close_reply(), "Backend request failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A hanging second reply means any retry would stall, so a count of 1 shows there was
        // none.
        auto server = test::RawHttpServer::on_tcp(script({c.reply, test::hang_reply()}));
        auto result = *test::run_task(
            loop, remote("").backend_action(server->url(), std::nullopt, "x", Json::object()));
        ASSERT_FALSE(result.ok());
        EXPECT_THAT(result.error(), StartsWith(c.error_prefix));
        EXPECT_EQ(server->count(), 1u);  // one attempt only
    }
}

// Requests to one origin share a kept-alive connection until the server ends it.
TEST_F(ActionTest, RemoteConnectionsAreReusedUntilTheServerEndsThem) {
    const auto ok = R"({"success":true})";
    const std::string length = std::to_string(std::string(ok).size());
    struct Case {
        const char* name;
        RawReply first;
        size_t connections;  // after three actions
    };
    const Case cases[] = {
        {"kept alive", http_reply(200, ok), 1},
        {"Connection: close",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + length + "\r\n\r\n" + ok,
          RawReply::Mode::Answer},
         2},
        {"HTTP/1.0 without keep-alive",
         {"HTTP/1.0 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + ok, RawReply::Mode::Answer},
         2},
        {"body ended by the close",
         {std::string("HTTP/1.1 200 OK\r\n\r\n") + ok, RawReply::Mode::AnswerThenClose},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first reply can end its connection; later replies keep theirs alive. Four
        // requests in all: three actions and one health check.
        auto server = test::RawHttpServer::on_tcp(script({c.first, http_reply(200, ok)}));
        const auto client = remote(server->url());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(act(client).ok());
        ASSERT_TRUE(*test::run_task(loop, client.health()));
        EXPECT_EQ(server->count(), 4u);
        // A closing first reply forces one new connection, which then serves the remaining three
        // requests.
        EXPECT_EQ(server->connections(), c.connections);
    }
}

// A request is sent again on a fresh connection only when the server cannot have read it: an idle
// connection the server had closed is not written on at all; one that the server read the
// request from and then closed is not tried again.
TEST_F(ActionTest, ARequestIsNeverSentAgainOnceTheServerMayHaveReadIt) {
    const auto ok = http_reply(200, R"({"success":true})");
    struct Case {
        const char* name;
        RawReply second;  // what the reused connection does with the second request
        bool answered;
        size_t requests;
        size_t connections;
    };
    // In both cases the server read the second request on the reused connection, so the client
    // reports failure. It does not open a second connection for it.
    const Case cases[] = {
        {"read, then closed before any byte", test::close_reply(), false, 2, 1},
        {"closed after part of the head",
         {"HTTP/1.1 200 O", RawReply::Mode::AnswerThenClose},
         false,
         2,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = test::RawHttpServer::on_tcp(script({ok, c.second, ok}));
        const auto client = remote(server->url());
        ASSERT_TRUE(act(client).ok());
        auto second = act(client);
        EXPECT_EQ(second.ok(), c.answered) << (second.ok() ? "" : second.error());
        if (!second.ok()) {
            EXPECT_THAT(second.error(), StartsWith("Request failed: "));
        }
        EXPECT_EQ(server->count(), c.requests);
        EXPECT_EQ(server->connections(), c.connections);
    }
    {
        SCOPED_TRACE("closed while idle");
        auto kept_then_closed = ok;
        // The server answers the first request and then closes that connection, leaving the client
        // with a dead idle connection.
        kept_then_closed.mode = RawReply::Mode::AnswerThenClose;
        auto server = test::RawHttpServer::on_tcp(script({kept_then_closed, ok}));
        const auto client = remote(server->url());
        ASSERT_TRUE(act(client).ok());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits up to 10 s for the server to see the close, so the second action meets a
        // connection already known to be closed.
        while (server->closed() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(milliseconds(1));
        ASSERT_EQ(server->closed(), 1u);
        ASSERT_TRUE(act(client).ok());
        EXPECT_EQ(server->count(), 2u);
        // The second action went out once on a fresh connection, and the dead one was never
        // written on.
        EXPECT_EQ(server->connections(), 2u);
    }
    // A fresh connection that fails is not tried again.
    auto server = test::RawHttpServer::on_tcp(script({test::close_reply(), ok}));
    auto result = act(remote(server->url()));
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error(), StartsWith("Request failed: "));
    EXPECT_EQ(server->count(), 1u);
}

TEST_F(ActionTest, CreateSession) {
    struct Case {
        const char* name;
        const char* answer;
        std::optional<ChatSession> expected;
        const char* error;
    };
    // An answer without a model takes the requested one. An id that is not a string, or data that
    // is not an object, counts as no session id.
    const Case cases[] = {
        {"only an id", R"({"success":true,"data":{"id":"s9"}})",
         ChatSession{"s9", std::nullopt, "claude", std::nullopt, std::nullopt, "", ""}, ""},
        {"all keys",
         R"({"success":true,"data":{"id":"s9","model":"codex","agent_id":"a","project_id":"p","title":"t"}})",
         ChatSession{"s9", std::nullopt, "codex", "a", "p", "", ""}, ""},
        {"numeric id", R"({"success":true,"data":{"id":7}})", std::nullopt,
         "No session id in response"},
        {"data not an object", R"({"success":true,"data":[1]})", std::nullopt,
         "No session id in response"},
        {"refused without text", R"({"success":false})", std::nullopt, "Unknown error"},
        {"refused with text", R"({"success":false,"error":"quota"})", std::nullopt, "quota"},
        {"no data", R"({"success":true})", std::nullopt, "No data in response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + "/agent.sock";
        auto server = test::RawHttpServer::on_unix(path, script({http_reply(200, c.answer)}));
        auto result = *test::run_task(loop, local(path).create_session("claude", std::nullopt));
        if (c.expected) {
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(*result, *c.expected);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), c.error);
        }
        // With no project given, the params hold only the model.
        EXPECT_EQ(body_of(server->arrivals().at(0).bytes),
                  R"({"action":"chat.sessions.create","params":{"model":"claude"}})");
    }
}

TEST_F(ActionTest, ListSessions) {
    const char* session =
        R"({"id":"s","agent_model":"m","created_at":"c","updated_at":"u","title":null})";
    struct Case {
        const char* name;
        std::string answer;
        std::optional<size_t> count;
        const char* error_prefix;
    };
    // A missing sessions key gives an empty list, but an explicit null is a parse error.
    const Case cases[] = {
        {"two",
         std::string(R"({"success":true,"data":{"sessions":[)") + session + "," + session + "]}}",
         2, ""},
        {"no sessions key", R"({"success":true,"data":{}})", 0, ""},
        {"sessions null", R"({"success":true,"data":{"sessions":null}})", std::nullopt,
         "Failed to parse sessions: "},
        {"one lacks updated_at",
         std::string(R"({"success":true,"data":{"sessions":[)") + session +
             R"(,{"id":"s","agent_model":"m","created_at":"c"}]}})",
         std::nullopt, "Failed to parse sessions: missing field `updated_at`"},
        {"no data", R"({"success":true})", std::nullopt, "No data"},
        {"refused", R"({"success":false})", std::nullopt, "Unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + "/agent.sock";
        auto server = test::RawHttpServer::on_unix(path, script({http_reply(200, c.answer)}));
        auto result = *test::run_task(loop, local(path).list_sessions_filtered(std::nullopt));
        if (c.count) {
            ASSERT_TRUE(result.ok()) << result.error();
            EXPECT_EQ(result->size(), *c.count);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_THAT(result.error(), StartsWith(c.error_prefix));
        }
        EXPECT_EQ(body_of(server->arrivals().at(0).bytes),
                  R"({"action":"chat.sessions.list","params":{}})");
    }
    const std::string path = dir.path() + "/agent.sock";
    auto server = test::RawHttpServer::on_unix(
        path, script({http_reply(200, R"({"success":true,"data":{}})")}));
    // A project filter adds project_id to the params.
    ASSERT_TRUE(test::run_task(loop, local(path).list_sessions_filtered("p1"))->ok());
    EXPECT_EQ(body_of(server->arrivals().at(0).bytes),
              R"({"action":"chat.sessions.list","params":{"project_id":"p1"}})");
}

}  // namespace
}  // namespace telmor::api
