/*
 * Builds text in a fixed in-place buffer without allocating: every append writes at length_ and
 * then rewrites the NUL after it. append and append_json_string_content cut the text at the first
 * byte or piece that does not fit. append_hex and append_decimal write a whole number or nothing.
 * append_timestamp chains these appends to print a UTC time from days and seconds since the epoch.
 */
#include "app/signal_safe_text.hpp"

#include "base/utf8.hpp"

namespace telmor::app {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian); plain arithmetic, no locale.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) noexcept {
    // The origin moves to 0000-03-01 so the leap day ends each year, and eras are 400-year blocks
    // of 146097 days. Trace for z = 0: z becomes 719468, era is 4, doe is 135080, yoe is 369, doy
    // is 306 and mp is 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 belong to the next civil year, because the shifted year begins in March.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

void FixedText::clear() noexcept {
    length_ = 0;
    buffer_[0] = '\0';
}

void FixedText::append(std::string_view text) noexcept {
    for (char c : text) {
        // fits(1) keeps one byte back for the NUL, so at most capacity - 1 characters are stored
        // and the rest of the text is dropped.
        if (!fits(1))
            break;
        buffer_[length_++] = c;
    }
    buffer_[length_] = '\0';
}

void FixedText::append_hex(std::uintptr_t value) noexcept {
    // Digits are gathered least significant first and written back reversed, so 255 gives "0xff"
    // and 0 gives "0x0".
    char digits[2 * sizeof(value)];
    size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    // If the digits plus the "0x" prefix do not fit, nothing is appended.
    if (!fits(n + 2))
        return;
    buffer_[length_++] = '0';
    buffer_[length_++] = 'x';
    while (n > 0)
        buffer_[length_++] = digits[--n];
    buffer_[length_] = '\0';
}

void FixedText::append_decimal(std::uint64_t value, int min_digits) noexcept {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 20);
    // Padding counts towards the width, so 7 with min_digits 2 becomes "07"; widths above 20 are
    // capped at 20.
    while (n < min_digits && n < 20)
        digits[n++] = '0';
    if (!fits(static_cast<size_t>(n)))
        return;
    while (n > 0)
        buffer_[length_++] = digits[--n];
    buffer_[length_] = '\0';
}

void FixedText::append_json_string_content(std::string_view text, size_t keep_free) noexcept {
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        char piece[8];
        size_t piece_length = 0;
        size_t consumed = 1;
        if (c == '"' || c == '\\') {
            piece[0] = '\\';
            piece[1] = static_cast<char>(c);
            piece_length = 2;
        } else if (c < 0x20 || c == 0x7f) {
            const char* hex = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            for (char e : escaped)
                piece[piece_length++] = e;
        } else if (c < 0x80) {
            piece[0] = static_cast<char>(c);
            piece_length = 1;
        } else if (size_t n = decode_utf8_at(text, i).length; n > 0) {
            for (size_t k = 0; k < n; ++k)
                piece[piece_length++] = text[i + k];
            consumed = n;
        } else {
            for (char e : std::string_view("\\ufffd"))
                piece[piece_length++] = e;
        }
        // Writing stops at the first piece that does not fit with keep_free to spare, even if
        // later pieces are shorter.
        if (!fits(piece_length, keep_free))
            break;
        for (size_t k = 0; k < piece_length; ++k)
            buffer_[length_++] = piece[k];
        i += consumed;
    }
    buffer_[length_] = '\0';
}

void append_timestamp(FixedText& out, const std::timespec& time) noexcept {
    std::int64_t seconds = time.tv_sec;
    // Division truncates towards zero, so a negative remainder borrows a day: tv_sec = -1 gives
    // 1969-12-31T23:59:59.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t year;
    unsigned month, day;
    civil_from_days(days, year, month, day);
    out.append_decimal(static_cast<std::uint64_t>(year), 4);
    out.append("-");
    out.append_decimal(month, 2);
    out.append("-");
    out.append_decimal(day, 2);
    out.append("T");
    out.append_decimal(static_cast<std::uint64_t>(rest / 3600), 2);
    out.append(":");
    out.append_decimal(static_cast<std::uint64_t>(rest / 60 % 60), 2);
    out.append(":");
    out.append_decimal(static_cast<std::uint64_t>(rest % 60), 2);
    out.append(".");
    // Nanoseconds are truncated, not rounded, to milliseconds.
    out.append_decimal(static_cast<std::uint64_t>(time.tv_nsec / 1000000), 3);
    out.append("Z");
}

}  // namespace telmor::app
