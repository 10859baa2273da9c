/*
 * Maps levels to upper-case names and parses level names in any letter case into the integer scale
 * the filter compares: "off" is 0, and error to trace run from 1 to 5.
 */
#include "base/log/level.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace telmor::log {

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    // Reached only for a value outside the named enumerators, which is reported as INFO.
    return "INFO";
}

std::optional<int> parse_level(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "off")
        return level_off;
    if (lower == "error")
        return static_cast<int>(Level::Error);
    if (lower == "warn")
        return static_cast<int>(Level::Warn);
    if (lower == "info")
        return static_cast<int>(Level::Info);
    if (lower == "debug")
        return static_cast<int>(Level::Debug);
    if (lower == "trace")
        return static_cast<int>(Level::Trace);
    // Any other word, such as "warning", yields nothing.
    return std::nullopt;
}

}  // namespace telmor::log
