/*
 * Reads the system clock and converts between microsecond UTC time points and RFC 3339 text.
 * Formatting always writes UTC with a Z; parsing walks a string_view forward with read_int and
 * expect, each consuming only what it matched, then checks ranges and shifts by the offset to UTC.
 */
#include "base/wall_clock.hpp"

#include <date/date.h>

#include <fmt/format.h>
#include <charconv>

namespace telmor {

std::int64_t now_unix_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_rfc3339(SysMicros time) {
    // floor rather than a cast, so a time before the epoch still lands on its own day with a
    // non-negative time of day.
    auto day = date::floor<date::days>(time);
    date::year_month_day ymd{day};
    date::hh_mm_ss<std::chrono::microseconds> tod{time - day};
    std::string out =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                    tod.hours().count(), tod.minutes().count(), tod.seconds().count());
    // The fraction appears only when non-zero and then always as six digits: half a second prints
    // .500000.
    if (auto micros = tod.subseconds().count(); micros != 0) {
        out += fmt::format(".{:06}", micros);
    }
    out += 'Z';
    return out;
}

namespace {

// Digits are checked first so from_chars reads exactly `digits` characters; a sign or a short
// field fails and leaves `s` untouched.
bool read_int(std::string_view& s, size_t digits, int& out) {
    if (s.size() < digits)
        return false;
    for (size_t i = 0; i < digits; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    std::from_chars(s.data(), s.data() + digits, out);
    s.remove_prefix(digits);
    return true;
}

bool expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<SysMicros> parse_rfc3339(std::string_view s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!read_int(s, 4, y) || !expect(s, '-') || !read_int(s, 2, mo) || !expect(s, '-') ||
        !read_int(s, 2, d))
        return std::nullopt;
    if (s.empty() || (s.front() != 'T' && s.front() != 't' && s.front() != ' '))
        return std::nullopt;
    s.remove_prefix(1);
    if (!read_int(s, 2, h) || !expect(s, ':') || !read_int(s, 2, mi) || !expect(s, ':') ||
        !read_int(s, 2, sec))
        return std::nullopt;
    long micros = 0;
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        // Digits past the sixth are consumed but dropped, not rounded: .1234567 gives 123456, and
        // .5 is scaled by five tens to 500000.
        int digits = 0;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
            if (digits < 6)
                micros = micros * 10 + (s.front() - '0');
            ++digits;
            s.remove_prefix(1);
        }
        if (digits == 0 || digits > 9)
            return std::nullopt;
        for (int i = digits; i < 6; ++i)
            micros *= 10;
    }
    int offset_minutes = 0;
    // The whole remainder is compared, so a Z must be the last character.
    if (s == "Z" || s == "z") {
        s.remove_prefix(1);
    } else if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        int sign = s.front() == '-' ? -1 : 1;
        s.remove_prefix(1);
        int oh, om;
        if (!read_int(s, 2, oh) || !expect(s, ':') || !read_int(s, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset_minutes = sign * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    if (!s.empty())
        return std::nullopt;
    // A leap second (":60") is accepted and folded into the next second.
    if (mo < 1 || mo > 12 || h > 23 || mi > 59 || sec > 60)
        return std::nullopt;
    // Day range depends on month and year, so it is left to ok(): 2025-02-29 fails, 2024-02-29
    // passes.
    date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                             date::day{static_cast<unsigned>(d)}};
    if (!ymd.ok())
        return std::nullopt;
    using namespace std::chrono;
    SysMicros t =
        date::sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} + microseconds{micros};
    // Local time minus the offset gives UTC: 05:04:05+02:00 becomes 03:04:05Z, and -02:00 would
    // add two hours.
    return t - minutes{offset_minutes};
}

}  // namespace telmor
