/*
 * Tests the log filter, which is a comma-separated text made of a default level and target=level
 * directives. Filter::parse builds it, enabled(level, target) decides each message, and text that
 * cannot be parsed gives a false result. from_env_value keeps its input or falls back to a fixed
 * default text, and max_level reports the most verbose level that any directive allows.
 */
#include <gtest/gtest.h>

#include "base/log/filter.hpp"

namespace telmor::log {
namespace {

// One table row: the filter text, the target and level being asked about, and whether a message
// with them should pass.
struct FilterCase {
    const char* filter;
    const char* target;
    Level level;
    bool enabled;
};

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

// The longer matching target decides, so telmor::api=warn beats telmor=trace. A target matches its
// own name or a name followed by "::", but not a longer name with the same start. Level names
// ignore case. A bare target enables every level for itself while the rest stay at info. The last
// of two equal directives counts, and spaces around tokens are dropped.
TEST_P(FilterTable, DecidesByMostSpecificDirective) {
    const auto& c = GetParam();
    auto filter = Filter::parse(c.filter);
    ASSERT_TRUE(filter) << c.filter;
    EXPECT_EQ(filter->enabled(c.level, c.target), c.enabled) << c.filter << " / " << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTable,
    ::testing::Values(
        // The fallback: no target of ours is named telmor_client, so our targets stay at info.
        FilterCase{"info,telmor_client=debug", "telmor::api::client", Level::Debug, false},
        FilterCase{"info,telmor_client=debug", "telmor::api::client", Level::Info, true},
        FilterCase{"info,telmor_client=debug", "telmor_client", Level::Debug, true},
        FilterCase{"info,telmor_client=debug", "telmor_client::boot", Level::Debug, true},
        FilterCase{"info,telmor_client=debug", "telmor_client_other", Level::Debug, false},
        FilterCase{"warn", "anything", Level::Info, false},
        FilterCase{"warn", "anything", Level::Warn, true},
        FilterCase{"error,telmor=trace,telmor::api=warn", "telmor::api::ws", Level::Info, false},
        FilterCase{"error,telmor=trace,telmor::api=warn", "telmor::chat", Level::Trace, true},
        FilterCase{"error,telmor=trace,telmor::api=warn", "other", Level::Warn, false},
        FilterCase{"DEBUG", "x", Level::Debug, true},
        FilterCase{"info,telmor=off", "telmor::ui", Level::Error, false},
        FilterCase{"telmor::ui", "telmor::ui", Level::Trace, true},
        FilterCase{"telmor::ui", "elsewhere", Level::Info, true},
        FilterCase{"telmor::ui", "elsewhere", Level::Debug, false},
        FilterCase{"info,a=debug,a=error", "a", Level::Warn, false},
        FilterCase{" info , a = debug ", "a", Level::Debug, true}));

// These are rejected: empty text, an empty directive, a second bare level, an empty target, an
// unknown level, a target with a space, and a second '='.
TEST(Filter, RejectsWhatItCannotParse) {
    for (const char* text : {"", ",", "info,debug", "info,=debug", "info,a=loud", "info,warn",
                             "a b=info", "info,a=b=c"}) {
        EXPECT_FALSE(Filter::parse(text)) << '"' << text << '"';
    }
}

// A null value or an unparsable one gives the default text, while a valid value is kept exactly as
// written.
TEST(Filter, UnsetOrUnparsableFallsBackToTheDefaultText) {
    EXPECT_EQ(Filter::from_env_value(nullptr).text(), "info,telmor_client=debug");
    EXPECT_EQ(Filter::from_env_value("info,a=loud").text(), "info,telmor_client=debug");
    EXPECT_EQ(Filter::from_env_value("debug").text(), "debug");
}

// Levels compare as ints, and the result is the most verbose one, so a target at trace lifts it
// above a default of warn.
TEST(Filter, MaxLevelCoversEveryDirective) {
    EXPECT_EQ(Filter::parse("warn,a=trace")->max_level(), static_cast<int>(Level::Trace));
    EXPECT_EQ(Filter::parse("info")->max_level(), static_cast<int>(Level::Info));
}

}  // namespace
}  // namespace telmor::log
