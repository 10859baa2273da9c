/*
 * Turns the result of one action attempt into a Verdict, and gives the pause before each retry.
 */
#include "api/retry.hpp"

#include <fmt/format.h>

#include "base/json_read.hpp"

namespace telmor::api {

std::chrono::milliseconds retry_pause(int attempt, std::chrono::milliseconds base) {
    if (attempt <= 0)
        return std::chrono::milliseconds(0);
    // Doubles per attempt: with base 500 ms, attempt 3 waits 500 * 2^2 = 2000 ms; attempt 0 or
    // less waits nothing.
    return base * (1 << (attempt - 1));
}

AttemptOutcome judge_local(const UnixExchange& exchange) {
    // A failed exchange is retried only while `sent` is false; its own error text is kept either
    // way.
    if (!exchange.value)
        return {exchange.sent ? Verdict::Stop : Verdict::Retry, std::nullopt,
                exchange.value.error()};
    auto answer = read_action_response(*exchange.value);
    if (!answer)
        return {Verdict::Stop, std::nullopt, "Parse: " + answer.error()};
    return {Verdict::Answer, std::move(*answer), {}};
}

AttemptOutcome judge_remote(const HttpOutcome& outcome) {
    if (const auto* failure = std::get_if<HttpFailure>(&outcome)) {
        // Only a Connect failure is retried; Send and Body stop at once with a prefixed text.
        switch (failure->stage) {
            case HttpStage::Connect:
                return {Verdict::Retry, std::nullopt, "Connection failed: " + failure->text};
            case HttpStage::Send:
                return {Verdict::Stop, std::nullopt, "Request failed: " + failure->text};
            case HttpStage::Body:
                return {Verdict::Stop, std::nullopt, "Failed to parse response: " + failure->text};
        }
    }
    // The status code is not consulted: any body is read as an action answer.
    auto answer = read_action_response_text(std::get<HttpResponse>(outcome).body);
    if (!answer)
        return {Verdict::Stop, std::nullopt, "Failed to parse response: " + answer.error()};
    return {Verdict::Answer, std::move(*answer), {}};
}

}  // namespace telmor::api
