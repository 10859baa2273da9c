#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/log/event.hpp"

namespace telmor::app {

// One row of the logs table on its way to the database.
struct LogRow {
    std::string timestamp;  // UTC, RFC 3339 with milliseconds: 2026-01-05T09:04:03.120Z
    std::string source;     // always "desktop"
    std::string level;      // "TRACE" … "ERROR"
    std::optional<std::string> target;
    std::string message;
    std::optional<std::string> correlation_id;
    std::optional<std::string> session_id;
    std::optional<std::string> service_name;
    std::optional<std::string> fields;  // compact JSON object of every other field

    friend bool operator==(const LogRow&, const LogRow&) = default;
};

inline constexpr const char* log_source = "desktop";

std::string format_log_timestamp(std::chrono::system_clock::time_point time);

// Texts named correlation_id, session_id, service or service_name get their own columns; every
// other field, and every number or flag whatever its name, goes into `fields`.
LogRow row_from_event(const log::Event& event);

}  // namespace telmor::app
