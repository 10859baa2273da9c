#pragma once

#include <optional>
#include <string_view>

namespace telmor::log {

// Ordered from most to least severe, so "enabled" is a plain comparison.
enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// The filter may also switch a target off entirely.
inline constexpr int level_off = 0;

std::string_view level_name(Level level);
std::optional<int> parse_level(std::string_view text);

}  // namespace telmor::log
