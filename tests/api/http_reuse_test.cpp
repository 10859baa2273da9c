/*
 * Checks the pure decisions behind HTTP connection reuse, each called directly with no socket or
 * server. These are: which requests share an origin, what a response's version and Connection
 * header say about keeping the connection, whether a finished exchange lets it go back to the
 * pool, the pool's size and idle limits, and when a failed request may be sent again on a fresh
 * connection.
 */
#include "api/http_reuse.hpp"

#include <gtest/gtest.h>

namespace telmor::api {
namespace {

using namespace std::chrono_literals;

TEST(HttpReuse, OriginsDifferBySchemeHostAndPortOnly) {
    // The key must depend on the first three fields only: a and same differ in the fourth field
    // and in the path yet give one key, while flipping the first field or changing the port gives
    // another.
    const UrlParts a{false, "agent", "80", "agent", "/api/action"};
    const UrlParts same{false, "agent", "80", "agent:80", "/health"};
    const UrlParts secure{true, "agent", "80", "agent:80", "/"};
    const UrlParts port{false, "agent", "81", "agent:81", "/"};
    EXPECT_EQ(origin_key(a), origin_key(same));
    EXPECT_NE(origin_key(a), origin_key(secure));
    EXPECT_NE(origin_key(a), origin_key(port));
}

TEST(HttpReuse, WhatTheServerSaysAboutTheConnection) {
    struct Case {
        unsigned version;
        const char* connection;
        bool keeps;
    };
    // Connection is split on commas, each token trimmed and compared without case, and a close
    // token wins over keep-alive. Under version 11 the connection is kept unless close appears.
    // Under 10 only a keep-alive token keeps it. 9 keeps nothing. A whole-token match is needed,
    // so "closed" does not count as close.
    const Case cases[] = {
        {11, "", true},
        {11, "close", false},
        {11, "Close", false},
        {11, "keep-alive, close", false},
        {11, " upgrade ,  CLOSE ", false},
        {11, "closed", true},  // another token
        {11, "keep-alive", true},
        {10, "", false},
        {10, "Keep-Alive", true},
        {10, "keep-alive, close", false},
        {9, "keep-alive", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server_keeps_connection(c.version, c.connection), c.keeps)
            << c.version << " '" << c.connection << "'";
    }
}

TEST(HttpReuse, OnlyAWholeDelimitedAnswerOnAKeptConnectionAllowsReuse) {
    // All three flags must hold; any single false one forbids reuse.
    EXPECT_TRUE(may_reuse({true, true, true}));
    EXPECT_FALSE(may_reuse({false, true, true}));  // body unread or cut
    EXPECT_FALSE(may_reuse({true, false, true}));  // the body ended with the connection
    EXPECT_FALSE(may_reuse({true, true, false}));  // the server closes it
}

TEST(HttpReuse, PoolBoundsAndIdleTime) {
    // With a bound of 2 the pool accepts a connection while it holds 0 or 1 and refuses at 2. Idle
    // time of exactly 30s already counts as too long, while 29s does not.
    const ReuseLimits limits{2, 30s};
    EXPECT_TRUE(pool_takes_back(0, limits));
    EXPECT_TRUE(pool_takes_back(1, limits));
    EXPECT_FALSE(pool_takes_back(2, limits));
    // t0 is set an hour past the clock's epoch, so the zero time_point is never used.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    EXPECT_FALSE(idle_too_long(t0, t0 + 29s, limits));
    EXPECT_TRUE(idle_too_long(t0, t0 + 30s, limits));
}

TEST(HttpReuse, OnlyARequestNotWrittenWholeOnAReusedConnectionIsTriedAgain) {
    struct Case {
        bool reused;
        bool sent;
        bool retry;
    };
    // Only the first row retries: a reused connection that went stale before the request was
    // written whole. A fresh connection failing is a real failure, and a fully written request may
    // already have been handled.
    const Case cases[] = {
        {true, false, true},
        {true, true, false},    // the server may have read and acted on it
        {false, false, false},  // a fresh connection is not the stale one
        {false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(retry_on_fresh_connection(c.reused, c.sent), c.retry)
            << c.reused << " " << c.sent;
    }
}

}  // namespace
}  // namespace telmor::api
