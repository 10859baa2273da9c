#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/json.hpp"

namespace telmor::util {

// Sort key of a product record: the first of raised_at, created_at, updated_at that parses as
// RFC 3339, in milliseconds since the Unix epoch; 0 when none does.
std::int64_t sort_timestamp(const Json& record);

// Age text of a record ("just now", "5m ago", "2d ago", "3mo ago", "1y ago") from the first
// non-empty of updated_at, created_at, raised_at; "" when there is none or it does not parse.
std::string relative_time_from(const Json& record);
// The same against a given current time, so the boundaries can be tested.
std::string relative_time_from(const Json& record, std::chrono::system_clock::time_point now);

// The age text for an age in whole seconds (months of 30 days, years of 360).
std::string age_text(std::int64_t seconds);

}  // namespace telmor::util
