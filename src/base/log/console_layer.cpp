/*
 * Formats each log event as one coloured console line and writes it to the layer's stream under a
 * mutex.
 */
#include "base/log/console_layer.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace telmor::log {
namespace {

constexpr const char* dim = "\x1b[2m";
constexpr const char* italic = "\x1b[3m";
constexpr const char* reset = "\x1b[0m";

// Each level maps to its own terminal escape sequence; a value outside the enum gets none.
const char* level_colour(Level level) {
    switch (level) {
        case Level::Error:
            return "\x1b[31m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Trace:
            return "\x1b[35m";
    }
    return "";
}

}  // namespace

std::string ConsoleLayer::format(const Event& event) {
    // floor keeps the fraction non-negative for times before the epoch; 12.3456789 s gives 12 s
    // and 345678 microseconds.
    auto seconds = std::chrono::floor<std::chrono::seconds>(event.time);
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(event.time - seconds).count();
    std::string line =
        fmt::format("{}{:%Y-%m-%dT%H:%M:%S}.{:06}Z{} {}{:>5}{} {}{}:{} {}", dim, seconds, micros,
                    reset, level_colour(event.level), level_name(event.level), reset, dim,
                    event.target, reset, event.message);
    for (const auto& f : event.fields) {
        if (f.is_text) {
            // Text fields use fmt's debug form, which quotes and escapes the value; other fields
            // are printed as they are.
            line += fmt::format(" {}{}{}={:?}", italic, f.name, reset, f.value);
        } else {
            line += fmt::format(" {}{}{}={}", italic, f.name, reset, f.value);
        }
    }
    line += '\n';
    return line;
}

void ConsoleLayer::on_event(const Event& event) {
    // The line is formatted before the lock is taken, and writing and flushing under the lock keep
    // lines from different threads whole.
    auto line = format(event);
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace telmor::log
