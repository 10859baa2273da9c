/*
 * Checks FixedText, a fixed-capacity buffer that appends text, numbers and JSON-escaped strings.
 * It also checks the helpers that write a fatal-error row's location field and timestamp into that
 * buffer. Escaped output is both compared as text and parsed with nlohmann::json, to show it stays
 * valid whatever the input.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string>

#include "app/panic_location.hpp"
#include "app/signal_safe_text.hpp"

namespace telmor::app {
namespace {

TEST(FixedText, JsonStringContent) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"src/main.cpp:10:5", "src/main.cpp:10:5"},
        {R"(C:\dir\"quoted".cpp)", R"(C:\\dir\\\"quoted\".cpp)"},
        {"line\nbreak\ttab\x01", R"(line\u000abreak\u0009tab\u0001)"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"bad \xff byte", R"(bad \ufffd byte)"},
        {"cut \xE2\x82", R"(cut \ufffd\ufffd)"},
        {"overlong \xC0\xAF", R"(overlong \ufffd\ufffd)"},
        {std::string("nul\0in", 6), R"(nul\u0000in)"},
    };
    for (const auto& c : cases) {
        FixedText text;
        text.append_json_string_content(c.input);
        EXPECT_EQ(text.view(), c.expected) << c.input;
        // Whatever the input, the result is a valid JSON string.
        auto parsed = nlohmann::json::parse(fmt::format("\"{}\"", text.view()), nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << c.input;
    }
}

TEST(FixedText, CutsAtCapacityWithoutSplittingAnEscape) {
    FixedText text;
    // capacity - 3 letters leave two free characters, since the last slot is kept for the
    // terminating NUL. One \" escape fills them, and the second is dropped whole rather than
    // half-written, giving capacity - 1.
    text.append(std::string(FixedText::capacity - 3, 'a'));
    text.append_json_string_content("\"\"");  // room for one escape of two characters only
    EXPECT_EQ(text.view().size(), FixedText::capacity - 1);
    EXPECT_TRUE(text.view().ends_with("a\\\""));
    // Once the buffer is full, further appends add nothing and the NUL stays in the final slot.
    text.append("more");
    EXPECT_EQ(text.view().size(), FixedText::capacity - 1);
    EXPECT_EQ(text.c_str()[FixedText::capacity - 1], '\0');
}

// The fatal-error row's fields stay valid JSON however long the location: the value is cut,
// never the closing. Lengths around the buffer's end, and escapes that grow the text.
TEST(LocationFields, LongLocationsAreCutInsideTheValue) {
    // Units that escape to one, two (quote) or six (control byte) characters, or stay as two raw
    // bytes, make the escaped length cross the buffer's end at different points.
    for (const std::string unit : {"a", "\"", "\x01", "\xC3\xA9"}) {
        for (size_t length = 990; length < 1040; ++length) {
            std::string module;
            while (module.size() < length)
                module += unit;
            for (bool has_offset : {false, true}) {
                FixedText fields;
                write_location_fields(fields, module, 0xbeef, has_offset);
                auto parsed = nlohmann::json::parse(fields.view(), nullptr, false);
                ASSERT_TRUE(parsed.is_object()) << fields.view();
                const auto location = parsed.at("location").get<std::string>();
                if (has_offset) {
                    ASSERT_TRUE(location.ends_with("+0xbeef")) << location;
                }
                // Strips the seven characters of "+0xbeef", so the remainder must be a prefix of
                // the module path.
                const auto path = location.substr(0, location.size() - (has_offset ? 7 : 0));
                EXPECT_TRUE(module.starts_with(path)) << length;
            }
        }
    }
    FixedText fields;
    write_location_fields(fields, "", 0x10, true);
    // An empty module prints the offset alone. The next call's result shows that writing replaces
    // the earlier content.
    EXPECT_EQ(fields.view(), R"({"location":"0x10"})");
    write_location_fields(fields, "unknown", 0, false);
    EXPECT_EQ(fields.view(), R"({"location":"unknown"})");
}

TEST(FixedText, Numbers) {
    FixedText text;
    text.append_hex(0x7f12ab);
    text.append(" ");
    text.append_hex(0);
    text.append(" ");
    text.append_decimal(7, 3);
    text.append(" ");
    text.append_decimal(18446744073709551615ull);
    // Hex output carries 0x and lowercase digits, zero included. The second argument to
    // append_decimal zero-pads to that width.
    EXPECT_EQ(text.view(), "0x7f12ab 0x0 007 18446744073709551615");
}

TEST(FixedText, Timestamps) {
    struct Case {
        std::timespec time;
        const char* expected;
    };
    // Nanoseconds are cut to milliseconds: 120999999 gives .120, not .121. 2000-02-29 checks a
    // leap day.
    const Case cases[] = {
        {{0, 0}, "1970-01-01T00:00:00.000Z"},
        {{1767603843, 120999999}, "2026-01-05T09:04:03.120Z"},
        {{951782400, 5000000}, "2000-02-29T00:00:00.005Z"},
        {{4102444799, 999000000}, "2099-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        FixedText text;
        append_timestamp(text, c.time);
        EXPECT_EQ(text.view(), c.expected);
    }
}

}  // namespace
}  // namespace telmor::app
