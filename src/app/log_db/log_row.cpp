#include "app/log_db/log_row.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/json.hpp"

namespace telmor::app {
namespace {

bool parse_whole(std::string_view text, auto& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Fields arrive rendered as text; numbers and flags become JSON values again. A float that is
// not finite has no JSON form and is left out.
std::optional<Json> json_value(const log::Field& field) {
    const std::string_view text = field.value;
    if (text == "true")
        return Json(true);
    if (text == "false")
        return Json(false);
    if (std::int64_t i; parse_whole(text, i))
        return Json(i);
    if (std::uint64_t u; parse_whole(text, u))
        return Json(u);
    if (double d; parse_whole(text, d)) {
        if (!std::isfinite(d))
            return std::nullopt;
        return Json(d);
    }
    // "nan", "inf" and the like do not parse above.
    return std::nullopt;
}

}  // namespace

std::string format_log_timestamp(std::chrono::system_clock::time_point time) {
    auto ms = std::chrono::floor<std::chrono::milliseconds>(time);
    auto seconds = std::chrono::floor<std::chrono::seconds>(ms);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", seconds, (ms - seconds).count());
}

LogRow row_from_event(const log::Event& event) {
    LogRow row;
    row.timestamp = format_log_timestamp(event.time);
    row.source = log_source;
    row.level = std::string(log::level_name(event.level));
    row.target = std::string(event.target);
    row.message = event.message;
    Json fields = Json::object();
    for (const auto& f : event.fields) {
        if (!f.is_text) {
            if (auto value = json_value(f))
                fields[f.name] = std::move(*value);
            continue;
        }
        if (f.name == "message") {
            row.message = f.value;
        } else if (f.name == "correlation_id") {
            row.correlation_id = f.value;
        } else if (f.name == "session_id") {
            row.session_id = f.value;
        } else if (f.name == "service" || f.name == "service_name") {
            row.service_name = f.value;
        } else {
            fields[f.name] = f.value;
        }
    }
    // Texts that are not valid UTF-8 must not cost the row: such bytes become U+FFFD.
    if (!fields.empty())
        row.fields = fields.dump(-1, ' ', false, Json::error_handler_t::replace);
    return row;
}

}  // namespace telmor::app
