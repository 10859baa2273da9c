#include "base/percent_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace telmor {
namespace {

TEST(PercentEncoding, EncodesDecodesAndRoundTrips) {
    struct Case {
        std::string text;
        const char* encoded;          // percent_encode(text)
        const char* segment_encoded;  // percent_encode_path_segment(text)
        std::string decoded;          // percent_decode(text)
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"plain-._~", "plain-._~", "plain-._~", "plain-._~"},
        {"abc-123_~.", "abc-123_~.", "abc-123_~.", "abc-123_~."},
        {"a b", "a%20b", "a%20b", "a b"},
        // A query value keeps none of the delimiters; a path segment keeps all but "/".
        {"a b&c=d/\xC3\xA9", "a%20b%26c%3Dd%2F%C3%A9", "a%20b&c=d%2F%C3%A9", "a b&c=d/\xC3\xA9"},
        {"x/y", "x%2Fy", "x%2Fy", "x/y"},
        {"!$&'()*+,;=:@", "%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40", "!$&'()*+,;=:@",
         "!$&'()*+,;=:@"},
        {"caf\xC3\xA9", "caf%C3%A9", "caf%C3%A9", "caf\xC3\xA9"},
        {"?#[]", "%3F%23%5B%5D", "%3F%23%5B%5D", "?#[]"},
        // Escapes decode in either case of hex digit, to any byte.
        {"%41%c3%A9", "%2541%25c3%25A9", "%2541%25c3%25A9", "A\xC3\xA9"},
        {"ch%61t", "ch%2561t", "ch%2561t", "chat"},
        {"a%20b", "a%2520b", "a%2520b", "a b"},
        {"%2F", "%252F", "%252F", "/"},
        {"%ff", "%25ff", "%25ff", "\xFF"},
        {"%FF%FE", "%25FF%25FE", "%25FF%25FE", "\xFF\xFE"},
        // A "%" without two hex digits after it stays as written.
        {"100%", "100%25", "100%25", "100%"},
        {"%4", "%254", "%254", "%4"},
        {"%zz", "%25zz", "%25zz", "%zz"},
        {"bad%zz", "bad%25zz", "bad%25zz", "bad%zz"},
        {"%%41", "%25%2541", "%25%2541", "%A"},
        // Bytes that are not text are escaped one by one.
        {"\x80\xFF", "%80%FF", "%80%FF", "\x80\xFF"},
        {std::string("a\0b", 3), "a%00b", "a%00b", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
        EXPECT_EQ(percent_encode_path_segment(c.text), c.segment_encoded) << c.text;
        EXPECT_EQ(percent_decode(c.text), c.decoded) << c.text;
        // Whatever either encoder writes decodes back to the text.
        EXPECT_EQ(percent_decode(c.encoded), c.text) << c.text;
        EXPECT_EQ(percent_decode(c.segment_encoded), c.text) << c.text;
    }
}

}  // namespace
}  // namespace telmor
