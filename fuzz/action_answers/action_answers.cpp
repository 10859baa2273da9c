// Action answers and session records as the agent sends them: the body is read as JSON the way
// the transports read it, then as an answer, a session, a message and their lists. Nothing may
// throw; what is read is bounded in depth and survives writing out and reading back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/retry.hpp"
#include "api/types.hpp"
#include "base/json_read.hpp"
#include "support/check.hpp"

using namespace telmor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    // The remote path: the whole judgement of one attempt.
    auto verdict =
        api::judge_remote(api::HttpOutcome{api::HttpResponse{200, std::string(body), {}}});
    FUZZ_CHECK(verdict.verdict != api::Verdict::Retry);
    FUZZ_CHECK(verdict.answer.has_value() == (verdict.verdict == api::Verdict::Answer));

    auto read = read_json(body);
    FUZZ_CHECK(read.value.has_value() == read.error.empty());
    if (!read.value)
        return 0;
    FUZZ_CHECK(!json_nests_deeper_than(body, max_json_depth));
    const Json& value = *read.value;
    auto again = read_json(to_compact(value));
    FUZZ_CHECK(again.value && *again.value == value);

    // The local path: an answer read from a request that was written is never retried.
    auto local = api::judge_local(api::UnixExchange{value, true});
    FUZZ_CHECK(local.verdict != api::Verdict::Retry);
    FUZZ_CHECK(local.answer.has_value() == (local.verdict == api::Verdict::Answer));
    if (auto answer = api::read_action_response(value); answer && answer->data)
        (void)to_compact(*answer->data);
    (void)api::read_chat_session(value);
    if (auto message = api::read_chat_message(value); message && message->metadata)
        (void)to_compact(*message->metadata);
    (void)api::read_chat_sessions(value);
    (void)api::read_chat_messages(value);
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            (void)key;
            (void)api::read_chat_sessions(member);
            (void)api::read_chat_messages(member);
        }
    }
    return 0;
}
