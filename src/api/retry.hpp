#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "api/http_types.hpp"
#include "api/transport_unix.hpp"
#include "api/types.hpp"

namespace telmor::api {

// Four attempts in all; before attempt n >= 1 the caller pauses base * 2^(n-1)
// (500, 1000 and 2000 ms with the usual base).
inline constexpr int action_attempts = 4;
std::chrono::milliseconds retry_pause(int attempt, std::chrono::milliseconds base);

// What one attempt of an action came to.
enum class Verdict {
    Answer,  // an action answer: return it
    Retry,   // the request never reached the agent whole: remember the text, try again
    Stop,    // a failure that another attempt would not mend: return the text now
};

struct AttemptOutcome {
    Verdict verdict;
    std::optional<ActionResponse> answer;
    std::string error;
};

// Over the local socket a failure before the request was written whole (connect, build, send) is
// retried. Once it was written the agent may have acted on it, so nothing after that (no answer,
// a cut or unreadable answer, JSON that is not an action answer) sends it again.
AttemptOutcome judge_local(const UnixExchange& exchange);
// From a remote agent only a failed connection is retried.
AttemptOutcome judge_remote(const HttpOutcome& outcome);

}  // namespace telmor::api
