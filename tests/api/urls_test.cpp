/*
 * Tests the URL helpers that go with AgentClient. These are the ws_url derivation, relay base
 * URLs, api_key redaction, split_url's parts and error texts, and construction from environment
 * variables. Cases run through tables, and each failure prints the case's name or URL.
 */
#include "api/urls.hpp"

#include <gtest/gtest.h>

#include "api/agent_client.hpp"

namespace telmor::api {
namespace {

TEST(WsUrl, FormedFromTheClientsFields) {
    struct Case {
        const char* name;
        AgentClient client;
        const char* expected;
    };
    // A remote client with a key that is then given a socket; its URL must use the socket and
    // leave out the key.
    AgentClient switched = AgentClient::remote("https://h/x", "k");
    switched.socket = "/s/socket";
    const Case cases[] = {
        {"local",
         [] {
             AgentClient c;
             c.socket = "/home/u/.telmor/instances/nightly/socket";
             return c;
         }(),
         "unix:///home/u/.telmor/instances/nightly/socket"},
        {"http without key", AgentClient::remote("http://host:8080", std::nullopt),
         "ws://host:8080/api/ws"},
        {"https with key", AgentClient::remote("https://agent.example/base", "abc-123_~."),
         "wss://agent.example/base/api/ws?api_key=abc-123_~."},
        {"key needing encoding", AgentClient::remote("http://h", "a b&c=d/é"),
         "ws://h/api/ws?api_key=a%20b%26c%3Dd%2F%C3%A9"},
        {"empty key still added", AgentClient::remote("http://h", ""), "ws://h/api/ws?api_key="},
        {"relay keeps its path", AgentClient::relay("https://backend//", "node-7", "acct"),
         "wss://backend/proxy/node-7/api/ws?api_key=acct"},
        {"switched to the socket drops the key", switched, "unix:///s/socket"},
        {"no scheme", AgentClient{}, "/api/ws"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.client.ws_url(), c.expected) << c.name;
    }
}

TEST(RelayUrl, TrailingSlashesDropped) {
    // Any number of trailing slashes collapse before /proxy/<node> is appended.
    for (const char* relay : {"https://b.example", "https://b.example/", "https://b.example///"}) {
        EXPECT_EQ(AgentClient::relay(relay, "n1", std::nullopt).base_url,
                  "https://b.example/proxy/n1")
            << relay;
    }
}

// Only parameters named exactly api_key are hidden, every occurrence of them, with the other
// parameters and my_api_key left as they are.
TEST(RedactApiKey, HidesOnlyTheKey) {
    EXPECT_EQ(redact_api_key("wss://h/api/ws?api_key=secret"), "wss://h/api/ws?api_key=REDACTED");
    EXPECT_EQ(redact_api_key("ws://h/api/ws?x=1&api_key=s%20t&y=2"),
              "ws://h/api/ws?x=1&api_key=REDACTED&y=2");
    EXPECT_EQ(redact_api_key("ws://h/api/ws"), "ws://h/api/ws");
    EXPECT_EQ(redact_api_key("ws://h/api/ws?my_api_key=v"), "ws://h/api/ws?my_api_key=v");
    // A base URL that already held a query puts the key after a second "?".
    EXPECT_EQ(redact_api_key("wss://h?x=1/api/ws?api_key=secret"),
              "wss://h?x=1/api/ws?api_key=REDACTED");
    EXPECT_EQ(redact_api_key("ws://h/?api_key=a&api_key=b"),
              "ws://h/?api_key=REDACTED&api_key=REDACTED");
}

// The error of a URL that does not parse names the URL, never its key: it is logged.
TEST(SplitUrl, ErrorTextHidesTheKey) {
    // The cases are a space in the host, a space in the query, an empty host and an unclosed IPv6
    // bracket, each carrying a key.
    const char* cases[] = {
        "ws://bad host/api/ws?api_key=s3cret-key",
        "wss://h?x=1 2/api/ws?api_key=s3cret-key",
        "ws:///api/ws?api_key=s3cret-key",
        "ws://[::1/api/ws?api_key=s3cret-key",
    };
    for (const char* url : cases) {
        const auto result = split_url(url, "ws", "wss");
        ASSERT_FALSE(result.parts) << url;
        EXPECT_NE(result.error.find("invalid URL"), std::string::npos) << result.error;
        EXPECT_NE(result.error.find("api_key=REDACTED"), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find("s3cret"), std::string::npos) << result.error;
    }
}

TEST(SplitUrl, HostPortAndTarget) {
    // The second and third arguments name the plain and secure schemes. An IPv6 host loses its
    // brackets, while host_header keeps them along with the port, and the target is kept verbatim,
    // double slash included.
    auto r = split_url("https://[::1]:8443//api/action?x=1", "http", "https");
    ASSERT_TRUE(r.parts) << r.error;
    EXPECT_TRUE(r.parts->secure);
    EXPECT_EQ(r.parts->host, "::1");
    EXPECT_EQ(r.parts->port, "8443");
    EXPECT_EQ(r.parts->host_header, "[::1]:8443");
    EXPECT_EQ(r.parts->target, "//api/action?x=1");

    auto plain = split_url("ws://h", "ws", "wss");
    ASSERT_TRUE(plain.parts);
    // With no port, ws defaults to 80, and with no path the target becomes "/".
    EXPECT_EQ(plain.parts->port, "80");
    EXPECT_EQ(plain.parts->target, "/");

    // Rejected inputs are a missing scheme, an unlisted scheme, empty text and an empty host.
    for (const char* bad : {"/api/action", "ftp://h/x", "", "http://"}) {
        EXPECT_FALSE(split_url(bad, "http", "https").parts) << bad;
    }
}

// This test changes process environment variables, including HOME, for the rest of the run.
TEST(AgentClientConstruction, FromEnvironmentAndSetSocket) {
    ::setenv("TELMOR_AGENT_URL", "http://h:1/", 1);
    ::setenv("TELMOR_API_KEY", "", 1);
    auto remote = AgentClient::from_env();
    // The URL is taken verbatim, trailing slash included; an empty key counts as set.
    EXPECT_EQ(remote.base_url, "http://h:1/");
    EXPECT_EQ(remote.api_key, std::optional<std::string>(""));
    EXPECT_EQ(remote.socket, std::nullopt);
    ::setenv("TELMOR_API_KEY", "\xFFkey", 1);  // not UTF-8: counts as unset
    EXPECT_EQ(AgentClient::from_env().api_key, std::nullopt);
    ::unsetenv("TELMOR_API_KEY");
    EXPECT_EQ(AgentClient::from_env().api_key, std::nullopt);
    ::unsetenv("TELMOR_AGENT_URL");

    ::setenv("HOME", "/nonexistent-home-for-test", 1);
    auto local = AgentClient::from_env();
    // With no URL set and a HOME that does not exist, the client is local with no socket.
    EXPECT_EQ(local.base_url, "");
    EXPECT_EQ(local.socket, std::nullopt);

    remote.set_socket("/tmp/s");
    EXPECT_EQ(remote.socket, std::optional<std::string>("/tmp/s"));
    EXPECT_EQ(remote.base_url, "http://h:1/");
    EXPECT_EQ(remote.api_key, std::optional<std::string>(""));

    // Copies share one HTTP client.
    AgentClient copy = remote;
    // The http member is compared by identity: copies share one, and a freshly built client gets
    // its own.
    EXPECT_EQ(copy.http, remote.http);
    EXPECT_NE(AgentClient::remote("x", std::nullopt).http, remote.http);
}

}  // namespace
}  // namespace telmor::api
