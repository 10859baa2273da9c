/*
 * Turns the agent's JSON log entries into display rows, filters them, merges the agent's own log
 * with the client's events, and gives each row a stable key. Every field read goes through
 * text_or. A non-object entry, a missing key or a non-string value therefore falls back to a
 * default, and no lookup depends on the entry's shape.
 */
#include "components/context_panel/text/log_entries.hpp"

#include <algorithm>
#include <map>

#include "components/context_panel/text/unicode_text.hpp"

namespace telmor::components {
namespace {

// {"level": 3} reads as the fallback, just like a missing "level".
std::string text_or(const Json& entry, const char* key, std::string fallback) {
    if (!entry.is_object())
        return fallback;
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A string "timestamp_relative" wins. Otherwise it takes the clock part after 'T' with the
// fraction cut: "…T12:03:04.512Z" gives "12:03:04". A stamp without 'T' gives an empty time.
std::string time_text(const Json& entry) {
    if (entry.is_object()) {
        if (auto it = entry.find("timestamp_relative"); it != entry.end() && it->is_string())
            return it->get<std::string>();
    }
    const auto stamp = text_or(entry, "timestamp", "");
    const auto t = stamp.find('T');
    if (t == std::string::npos)
        return "";
    auto time = stamp.substr(t + 1);
    if (auto dot = time.find('.'); dot != std::string::npos)
        time.resize(dot);
    return time;
}

std::string level_class(const std::string& level) {
    if (level == "ERROR")
        return "ctx-log-level error";
    if (level == "WARN")
        return "ctx-log-level warn";
    if (level == "INFO")
        return "ctx-log-level info";
    if (level == "DEBUG")
        return "ctx-log-level debug";
    return "ctx-log-level";
}

std::string fields_text(const Json& entry) {
    if (!entry.is_object())
        return "";
    auto it = entry.find("fields");
    if (it == entry.end() || !it->is_object())
        return "";
    // The JSON object keeps its members in ascending key order.
    std::string out;
    for (const auto& [key, value] : it->items()) {
        if (!out.empty())
            out += ' ';
        out += key;
        out += '=';
        // Each value is dumped as JSON, so strings keep their quotes: {"port": 80, "host": "a"}
        // gives host="a" port=80. The replace handler writes invalid UTF-8 as U+FFFD instead of
        // throwing.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return out;
}

// "app::net::http" gives "http"; a target without "::" stays whole.
std::string last_segment(const std::string& target) {
    const auto sep = target.rfind("::");
    return sep == std::string::npos ? target : target.substr(sep + 2);
}

}  // namespace

std::string log_source_for(std::string_view service_name) {
    if (service_name == own_service_name)
        return std::string(own_service_name);
    return "service:" + std::string(service_name);
}

std::string strip_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c != '\x1b') {
            out += c;
            ++at;
            continue;
        }
        // A CSI sequence is dropped from ESC "[" up to and including the first ASCII letter:
        // "\x1b[1;31mfail" gives "fail". A sequence with no letter drops the rest of the text.
        if (at + 1 < text.size() && text[at + 1] == '[') {
            at += 2;
            while (at < text.size() &&
                   !((text[at] >= 'A' && text[at] <= 'Z') || (text[at] >= 'a' && text[at] <= 'z')))
                ++at;
            if (at < text.size())
                ++at;  // the final letter
            continue;
        }
        ++at;  // a lone ESC; what follows is read on its own
    }
    return out;
}

LogLine log_line(const Json& entry) {
    LogLine line;
    line.time = time_text(entry);
    line.level = text_or(entry, "level", "INFO");
    line.level_class = level_class(line.level);
    line.source = text_or(entry, "source", "");
    line.message = strip_ansi(text_or(entry, "message", ""));
    line.fields = fields_text(entry);
    line.target = last_segment(text_or(entry, "target", ""));
    return line;
}

std::vector<Json> logs_of(const std::optional<Json>& data) {
    if (!data || !data->is_object())
        return {};
    auto it = data->find("logs");
    if (it == data->end() || !it->is_array())
        return {};
    return it->get<std::vector<Json>>();
}

std::vector<Json> merge_own_logs(std::vector<Json> agent_entries,
                                 std::vector<Json> client_entries) {
    std::vector<Json> all = std::move(agent_entries);
    all.insert(all.end(), std::make_move_iterator(client_entries.begin()),
               std::make_move_iterator(client_entries.end()));
    // Sorts (timestamp, index) pairs rather than the JSON, reading each key once. With >,
    // ISO-style stamps order newest first, and the empty string, being smallest, puts entries
    // without a stamp last. Stability keeps agent entries before client entries at equal times.
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        order.emplace_back(text_or(all[i], "timestamp", ""), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Json> merged;
    merged.reserve(std::min(order.size(), own_log_shown));
    // Only the first 200 are moved out; the rest are dropped with `all`.
    for (std::size_t i = 0; i < order.size() && i < own_log_shown; ++i)
        merged.push_back(std::move(all[order[i].second]));
    return merged;
}

// The search is lowered once, each entry's texts once per entry. The level must match exactly, and
// an entry without one counts as "INFO".
std::vector<std::size_t> filter_logs(const std::vector<Json>& entries, const LogFilter& filter) {
    const auto key = unicode::to_lower(filter.search);
    std::vector<std::size_t> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (filter.level != "ALL" && text_or(entry, "level", "INFO") != filter.level)
            continue;
        // An entry is kept when the lowered search is a substring of its message, target or
        // source. An empty search skips this test.
        if (!key.empty() &&
            unicode::to_lower(text_or(entry, "message", "")).find(key) == std::string::npos &&
            unicode::to_lower(text_or(entry, "target", "")).find(key) == std::string::npos &&
            unicode::to_lower(text_or(entry, "source", "")).find(key) == std::string::npos)
            continue;
        kept.push_back(i);
    }
    return kept;
}

// The 0x1f separator keeps fields from running together, so ("a","bc") and ("ab","c") give
// different keys. Occurrence 0 adds nothing, so the first of several equal entries keeps the plain
// key.
std::string log_row_key(const Json& entry, std::size_t occurrence) {
    auto key = text_or(entry, "timestamp", "") + '\x1f' + text_or(entry, "source", "") + '\x1f' +
               text_or(entry, "message", "");
    if (occurrence > 0)
        key += '\x1f' + std::to_string(occurrence);
    return key;
}

}  // namespace telmor::components
