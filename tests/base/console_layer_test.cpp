/*
 * Checks the console layer's line format and that the logger's filter skips suppressed events
 * before their fields are built. The logger's layers and filter are global, so the second test
 * restores both before it checks.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

#include "base/log/console_layer.hpp"
#include "base/log/logger.hpp"

namespace telmor::log {
namespace {

// The timestamp has 1500 microseconds past the hour, which must show as the six-digit fraction
// .001500.
Event sample() {
    return Event{Level::Warn,
                 "telmor::api::client",
                 "Client switched to Unix socket",
                 {field("socket", "/home/a b/socket"), field("count", 3), field("ok", true)},
                 std::chrono::sys_days{std::chrono::year{2026} / 12 / 12} + std::chrono::hours{13} +
                     std::chrono::microseconds{1500},
                 {},
                 0};
}

TEST(ConsoleLayer, WritesTimestampLevelTargetMessageAndFieldsWithColours) {
    ::setenv("NO_COLOR", "1", 1);  // must not turn the colours off
    auto line = ConsoleLayer::format(sample());
    // String fields are quoted with spaces kept, while integers and booleans appear bare after the
    // colour reset.
    EXPECT_NE(line.find("2026-12-12T13:00:00.001500Z"), std::string::npos) << line;
    EXPECT_NE(line.find("\x1b[33m WARN\x1b[0m"), std::string::npos) << line;
    EXPECT_NE(line.find("telmor::api::client"), std::string::npos);
    EXPECT_NE(line.find("Client switched to Unix socket"), std::string::npos);
    EXPECT_NE(line.find("socket\x1b[0m=\"/home/a b/socket\""), std::string::npos) << line;
    EXPECT_NE(line.find("count\x1b[0m=3"), std::string::npos) << line;
    EXPECT_NE(line.find("ok\x1b[0m=true"), std::string::npos) << line;
    EXPECT_EQ(line.back(), '\n');
    ::unsetenv("NO_COLOR");
}

class CaptureLayer : public Layer {
  public:
    void on_event(const Event& e) override { messages.push_back(e.message); }
    std::vector<std::string> messages;
};

TEST(Logger, FilteredEventsDoNotEvaluateTheirFields) {
    auto capture = std::make_shared<CaptureLayer>();
    add_layer(capture);
    // In "info,telmor::test=debug" the default level is info, and debug is allowed for
    // telmor::test and its sub-targets such as telmor::test::x.
    set_filter(*Filter::parse("info,telmor::test=debug"));
    int evaluated = 0;
    auto expensive = [&] {
        ++evaluated;
        return 1;
    };
    LOG_DEBUG("telmor::other", "hidden", field("n", expensive()));
    LOG_DEBUG("telmor::test::x", "shown", field("n", expensive()));
    LOG_INFO("telmor::other", "also shown");
    // Removing the layer and resetting the filter restores the global logger for the tests that
    // follow.
    remove_layer(capture);
    set_filter(Filter::from_env_value(nullptr));
    // The count is 1, so the filtered LOG_DEBUG never evaluated its field argument.
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(capture->messages, (std::vector<std::string>{"shown", "also shown"}));
}

}  // namespace
}  // namespace telmor::log
