#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

// The service log view's values: what a log entry shows, which entries a filter keeps, and how
// the agent's own log and the client's own events become one list.
namespace telmor::components {

inline constexpr std::string_view own_service_name = "telmor";
inline constexpr std::size_t service_log_limit = 300;
inline constexpr std::size_t own_desktop_log_limit = 50;
inline constexpr std::size_t own_log_shown = 200;

// The query source of a service's tab: the agent's own log, or "service:{name}".
std::string log_source_for(std::string_view service_name);

// `text` without terminal escape sequences (ESC "[" ... letter; a lone ESC).
std::string strip_ansi(std::string_view text);

// One entry as a row shows it; every text is shown as text.
struct LogLine {
    std::string time;
    std::string level;
    std::string level_class;
    std::string source;   // empty: no source span
    std::string message;  // escape sequences removed
    std::string fields;   // "k=v k2=v2", empty: no fields span
    std::string target;   // last "::" segment; empty: no target span
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

LogLine log_line(const Json& entry);

// The entries of an answer's data: the array under "logs", else none.
std::vector<Json> logs_of(const std::optional<Json>& data);

// The agent's own entries followed by the client's, newest first by "timestamp" (stable; entries
// without one last), cut to own_log_shown.
std::vector<Json> merge_own_logs(std::vector<Json> agent_entries, std::vector<Json> client_entries);

struct LogFilter {
    std::string level = "ALL";  // "ALL", "ERROR", "WARN", "INFO" or "DEBUG"
    std::string search;         // as typed
    bool narrows() const { return level != "ALL" || !search.empty(); }
};

// Indexes into `entries` of those the filter keeps, in order.
std::vector<std::size_t> filter_logs(const std::vector<Json>& entries, const LogFilter& filter);

// A key for an entry's row that stays with the entry while the list moves, so a refresh that
// brought ten new entries creates ten rows; `seen` counts equal entries to keep keys unique.
std::string log_row_key(const Json& entry, std::size_t occurrence);

}  // namespace telmor::components
