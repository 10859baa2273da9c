#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telmor {

using SysMicros = std::chrono::sys_time<std::chrono::microseconds>;

// Milliseconds since the Unix epoch, from the system clock.
std::int64_t now_unix_ms();

// RFC 3339 in UTC: "2026-01-02T03:04:05Z", with ".ffffff" only when there is a fraction.
std::string format_rfc3339(SysMicros time);
// Accepts any offset ("Z", "+02:00"), a "T" or space separator and up to nine fraction digits.
std::optional<SysMicros> parse_rfc3339(std::string_view text);

}  // namespace telmor
