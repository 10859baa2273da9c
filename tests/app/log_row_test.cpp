/*
 * Checks how row_from_event turns a log::Event into a LogRow. The time becomes UTC text cut to
 * milliseconds, the source is "desktop" and the level is written in capitals. The event's fields
 * are split between dedicated columns and one JSON object. Every test builds its event through the
 * local event() helper, so all rows share the same level, target and instant, and only the message
 * and fields vary.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "app/log_db/log_row.hpp"

namespace telmor::app {
namespace {

using namespace std::chrono;

// Builds a Warn event for target telmor::chat at one fixed instant, with a file and line set. The
// time_point_cast turns the microsecond-precision sum into system_clock's own duration, so the
// event holds exactly 09:04:03.120456.
log::Event event(std::string message, std::vector<log::Field> fields) {
    // 2026-01-05T09:04:03.120456Z
    auto time =
        sys_days{year{2026} / 1 / 5} + hours{9} + minutes{4} + seconds{3} + microseconds{120456};
    return log::Event{log::Level::Warn,
                      "telmor::chat",
                      std::move(message),
                      std::move(fields),
                      time_point_cast<system_clock::duration>(time),
                      "file.cpp",
                      12};
}

TEST(LogRow, CarriesTheEventItself) {
    LogRow row = row_from_event(event("hello", {}));
    // The stored 120456 microseconds appear as .120 because the fraction is cut to milliseconds,
    // not rounded.
    EXPECT_EQ(row.timestamp, "2026-01-05T09:04:03.120Z");
    EXPECT_EQ(row.source, "desktop");
    EXPECT_EQ(row.level, "WARN");
    EXPECT_EQ(row.target, "telmor::chat");
    EXPECT_EQ(row.message, "hello");
    // With no fields, the fields column stays nullopt rather than holding an empty JSON object.
    EXPECT_EQ(row.fields, std::nullopt);
}

TEST(LogRow, TimestampAlwaysHasThreeFractionDigits) {
    // A whole second still prints .000, so the timestamp keeps its fixed 24-character shape.
    auto whole = sys_days{year{2026} / 12 / 31} + hours{23} + minutes{59} + seconds{59};
    EXPECT_EQ(format_log_timestamp(time_point_cast<system_clock::duration>(whole)),
              "2026-12-31T23:59:59.000Z");
}

TEST(LogRow, RoutesFieldsByNameAndKind) {
    struct Case {
        const char* name;
        std::vector<log::Field> fields;
        std::string message;
        std::optional<std::string> correlation_id, session_id, service_name, json;
    };
    // NaN and infinity have no JSON form. The non-finite case shows they are dropped, and with
    // nothing left the column is nullopt rather than {}.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Text values under session_id, correlation_id, service and service_name fill their own
    // columns. service and service_name share one column, and the later field wins. A text field
    // named message replaces the event's message. Every other field lands in the JSON object,
    // whose keys are sorted by byte, so "Beta" (0x42) precedes "alpha" (0x61).
    const Case cases[] = {
        {"text session id and a counted field",
         {log::field("session_id", "abc"), log::field("count", 3)},
         "m",
         std::nullopt,
         "abc",
         std::nullopt,
         R"({"count":3})"},
        {"numeric session_id goes to fields",
         {log::field("session_id", 7)},
         "m",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         R"({"session_id":7})"},
        {"service then service_name: the last wins",
         {log::field("service", "a"), log::field("service_name", "b")},
         "m",
         std::nullopt,
         std::nullopt,
         "b",
         std::nullopt},
        {"service_name then service",
         {log::field("service_name", "b"), log::field("service", "a")},
         "m",
         std::nullopt,
         std::nullopt,
         "a",
         std::nullopt},
        {"correlation id",
         {log::field("correlation_id", "c-1")},
         "m",
         "c-1",
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"names match case included",
         {log::field("Session_Id", "x")},
         "m",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         R"({"Session_Id":"x"})"},
        {"keys in byte order",
         {log::field("zeta", "z"), log::field("alpha", "a"), log::field("Beta", "b")},
         "m",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         R"({"Beta":"b","alpha":"a","zeta":"z"})"},
        {"non-finite floats are left out",
         {log::field("ratio", nan), log::field("big", inf)},
         "m",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"flags, floats, large unsigned",
         {log::field("ok", true), log::field("half", 0.5),
          log::field("huge", 18446744073709551615ull), log::field("neg", -4)},
         "m",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         R"({"half":0.5,"huge":18446744073709551615,"neg":-4,"ok":true})"},
        {"text field named message replaces the message",
         {log::field("message", "from field")},
         "from field",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"texts that look like numbers stay texts",
         {log::field("n", "42")},
         "m",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         R"({"n":"42"})"},
        {"a name seen twice keeps the last",
         {log::field("k", 1), log::field("k", "two")},
         "m",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         R"({"k":"two"})"},
        {"bytes that are not UTF-8 do not cost the row",
         {log::field("raw", "a\xff")},
         "m",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "{\"raw\":\"a\xEF\xBF\xBD\"}"},
    };
    // SCOPED_TRACE tags every failure with its case name, since all cases run in one test. Each
    // event is built with message "m", so a different message shows that a message field took
    // over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRow row = row_from_event(event("m", c.fields));
        EXPECT_EQ(row.message, c.message);
        EXPECT_EQ(row.correlation_id, c.correlation_id);
        EXPECT_EQ(row.session_id, c.session_id);
        EXPECT_EQ(row.service_name, c.service_name);
        EXPECT_EQ(row.fields, c.json);
    }
}

// An empty message stays empty even when fields are present; no other field stands in for it.
TEST(LogRow, EventWithoutMessageGivesEmptyText) {
    LogRow row = row_from_event(event("", {log::field("x", 1)}));
    EXPECT_EQ(row.message, "");
}

}  // namespace
}  // namespace telmor::app
