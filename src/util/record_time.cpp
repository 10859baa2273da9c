/*
 * Derives two facts from the RFC 3339 timestamp strings of a JSON record: a millisecond sort key
 * and a short "N units ago" age text. Both read keys through non_empty_string and parse with
 * parse_rfc3339, but they look at the keys in opposite orders and fail differently. sort_timestamp
 * moves on to the next key when one does not parse. relative_time_from stops at the first
 * non-empty key and returns "" if that text does not parse. It then hands whole seconds to
 * age_text.
 */
#include "util/record_time.hpp"

#include <fmt/format.h>

#include <array>

#include "base/wall_clock.hpp"

namespace telmor::util {

namespace {

// Returns a pointer into `record`, so it is valid only while the record lives unchanged. It gives
// null for a non-object record, a missing key, a non-string value or an empty string.
const std::string* non_empty_string(const Json& record, const char* key) {
    if (!record.is_object())
        return nullptr;
    auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return nullptr;
    const auto& text = it->get_ref<const std::string&>();
    return text.empty() ? nullptr : &text;
}

}  // namespace

std::int64_t sort_timestamp(const Json& record) {
    // A key whose text fails to parse does not end the search. For example, raised_at "x" with a
    // valid created_at yields created_at's milliseconds.
    for (const char* key : {"raised_at", "created_at", "updated_at"}) {
        const std::string* text = non_empty_string(record, key);
        if (!text)
            continue;
        if (auto instant = parse_rfc3339(*text)) {
            // Floor, so a time before 1970 with a fraction still drops the fraction's excess.
            return std::chrono::floor<std::chrono::milliseconds>(instant->time_since_epoch())
                .count();
        }
    }
    // A record with no parseable time gets the same key as one stamped exactly at the epoch.
    return 0;
}

// The divisions truncate, so 7199 s gives "1h ago" and 2591999 s gives "29d ago". A negative age,
// meaning a time in the future, falls below `minute` and reads "just now".
std::string age_text(std::int64_t s) {
    constexpr std::int64_t minute = 60, hour = 3600, day = 86400, month = 2592000, year = 31104000;
    if (s < minute)
        return "just now";
    if (s < hour)
        return fmt::format("{}m ago", s / minute);
    if (s < day)
        return fmt::format("{}h ago", s / hour);
    if (s < month)
        return fmt::format("{}d ago", s / day);
    if (s < year)
        return fmt::format("{}mo ago", s / month);
    return fmt::format("{}y ago", s / year);
}

std::string relative_time_from(const Json& record, std::chrono::system_clock::time_point now) {
    const std::string* text = nullptr;
    // The first non-empty key wins even if it later fails to parse; there is no fallback to the
    // next key.
    for (const char* key : {"updated_at", "created_at", "raised_at"}) {
        if ((text = non_empty_string(record, key)))
            break;
    }
    if (!text)
        return {};
    auto instant = parse_rfc3339(*text);
    if (!instant)
        return {};
    // duration_cast truncates towards zero, as the age in whole seconds should.
    auto age = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::time_point_cast<std::chrono::microseconds>(now) - *instant);
    return age_text(age.count());
}

std::string relative_time_from(const Json& record) {
    return relative_time_from(record, std::chrono::system_clock::now());
}

}  // namespace telmor::util
