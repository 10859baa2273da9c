#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace telmor::app {

// Text built in a fixed buffer without allocating, so it can be used inside a signal handler.
// What does not fit is cut off; the text stays NUL-terminated.
class FixedText {
  public:
    static constexpr size_t capacity = 1024;

    void clear() noexcept;
    void append(std::string_view text) noexcept;
    void append_hex(std::uintptr_t value) noexcept;
    void append_decimal(std::uint64_t value, int min_digits = 1) noexcept;
    // As the inside of a JSON string: quotes, backslashes and control characters escaped,
    // bytes that are not UTF-8 replaced by \ufffd. An escape is never cut in half. The text is
    // cut where fewer than `keep_free` bytes of room would remain, so what closes the string
    // still fits after it.
    void append_json_string_content(std::string_view text, size_t keep_free = 0) noexcept;

    const char* c_str() const noexcept { return buffer_; }
    std::string_view view() const noexcept { return {buffer_, length_}; }

  private:
    bool fits(size_t n) const noexcept { return length_ + n < capacity; }
    bool fits(size_t n, size_t keep_free) const noexcept { return fits(n + keep_free); }

    char buffer_[capacity] = {};
    size_t length_ = 0;
};

// UTC, RFC 3339 with milliseconds, as the log rows carry it: 2026-01-05T09:04:03.120Z.
void append_timestamp(FixedText& out, const std::timespec& time) noexcept;

}  // namespace telmor::app
