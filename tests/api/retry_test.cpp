/*
 * Tests the retry policy: the pause before each attempt, and how a finished local exchange over a
 * Unix socket or a remote HTTP outcome is sorted into Retry, Stop or Answer. The tables expect
 * Retry only where the request cannot have reached the other side. For the local socket that is a
 * failed connect, or a send that broke before the request was written whole. For HTTP it is a
 * failure at the Connect stage. Anything that may have been acted on stops. A well-formed answer
 * is returned as the answer, even a refusal or one carried by a 500.
 */
#include "api/retry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace telmor::api {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Worked from the table: attempt n from 1 waits base times 2 to the power n-1, so 500, 1000 and
// 2000 ms for a 500 ms base, and attempt 0 waits nothing.
TEST(RetryPause, DoublesFromTheBase) {
    const milliseconds base(500);
    EXPECT_EQ(retry_pause(0, base), milliseconds(0));
    EXPECT_EQ(retry_pause(1, base), milliseconds(500));
    EXPECT_EQ(retry_pause(2, base), milliseconds(1000));
    EXPECT_EQ(retry_pause(3, base), milliseconds(2000));
    // The attempt count is pinned too, so changing it shows up here beside the pause table.
    EXPECT_EQ(action_attempts, 4);
}

TEST(JudgeLocal, OnlyARequestThatNeverLeftIsRetried) {
    struct Case {
        const char* name;
        // The second member of each exchange is true when the request was written whole, which is
        // what separates Retry from Stop for the same kind of failure.
        UnixExchange exchange;
        Verdict verdict;
        const char* error_prefix;
    };
    const Case cases[] = {
        {"refused",
         {util::fail("Unix connect failed: Connection refused"), false},
         Verdict::Retry,
         "Unix connect failed: "},
        {"send cut short",
         {util::fail("Send failed: Broken pipe"), false},
         Verdict::Retry,
         "Send failed: "},
        // Written whole: the agent may have acted on it.
        {"closed without answer",
         {util::fail("Send failed: end of stream"), true},
         Verdict::Stop,
         "Send failed: "},
        {"body cut",
         {util::fail("Read body: partial message"), true},
         Verdict::Stop,
         "Read body: "},
        {"not JSON",
         {util::fail("Parse response: syntax error"), true},
         Verdict::Stop,
         "Parse response: "},
        {"JSON but no answer",
         {Json{{"ok", true}}, true},
         Verdict::Stop,
         "Parse: missing field `success`"},
        {"refusal is an answer",
         {Json{{"success", false}, {"error", "bad"}}, true},
         Verdict::Answer,
         ""},
    };
    for (const auto& c : cases) {
        auto outcome = judge_local(c.exchange);
        EXPECT_EQ(outcome.verdict, c.verdict) << c.name;
        EXPECT_THAT(outcome.error, StartsWith(c.error_prefix)) << c.name;
        // An answer is carried exactly when the verdict is Answer; Retry and Stop carry only the
        // error text.
        EXPECT_EQ(outcome.answer.has_value(), c.verdict == Verdict::Answer) << c.name;
    }
}

// The error prefix follows the stage. Connect gives "Connection failed: " and Send gives "Request
// failed: ". A cut body, a non-JSON body or JSON without `success` all give "Failed to parse
// response: ".
TEST(JudgeRemote, OnlyAFailedConnectionIsRetried) {
    struct Case {
        const char* name;
        HttpOutcome outcome;
        Verdict verdict;
        const char* error_prefix;
    };
    const Case cases[] = {
        {"refused", HttpFailure{HttpStage::Connect, "Connection refused"}, Verdict::Retry,
         "Connection failed: "},
        {"no scheme", HttpFailure{HttpStage::Send, "invalid URL"}, Verdict::Stop,
         "Request failed: "},
        {"body cut", HttpFailure{HttpStage::Body, "end of stream"}, Verdict::Stop,
         "Failed to parse response: "},
        {"502 with HTML", HttpResponse{502, "<html>Bad Gateway</html>", {}}, Verdict::Stop,
         "Failed to parse response: "},
        {"JSON without success", HttpResponse{200, R"({"data":1})", {}}, Verdict::Stop,
         "Failed to parse response: "},
        {"500 with an answer", HttpResponse{500, R"({"success":false,"error":"x"})", {}},
         Verdict::Answer, ""},
        // Read straight from the bytes: a field given twice is no answer.
        {"success given twice", HttpResponse{200, R"({"success":false,"success":true})", {}},
         Verdict::Stop, "Failed to parse response: duplicate field `success`"},
    };
    // Unlike the local table, the answer itself is not checked here; only the verdict and the
    // error prefix are.
    for (const auto& c : cases) {
        auto outcome = judge_remote(c.outcome);
        EXPECT_EQ(outcome.verdict, c.verdict) << c.name;
        EXPECT_THAT(outcome.error, StartsWith(c.error_prefix)) << c.name;
    }
}

}  // namespace
}  // namespace telmor::api
