// Actions, health checks and the account backend: the requests every screen makes.
#include <fmt/format.h>

#include "api/agent_client.hpp"
#include "api/retry.hpp"
#include "api/transport_unix.hpp"
#include "api/urls.hpp"
#include "base/json_read.hpp"
#include "base/runtime/timers.hpp"

namespace telmor::api {

namespace {

using util::fail;

// Each operation works on its own copy of the client, so a task that outlives the caller's
// value (or a switch of agent meanwhile) never reads freed or changed state.
rt::Task<AttemptOutcome> attempt_once(const AgentClient& client, const std::string& envelope) {
    // A socket on the client wins over base_url. judge_local turns the socket exchange into one of
    // the three verdicts that run_action switches on.
    if (client.socket) {
        co_return judge_local(co_await unix_post_json(*client.socket, "/api/action", envelope,
                                                      client.api_key, client.timings.exchange));
    }
    HttpRequest request;
    request.post = true;
    // base_url is used as stored, so it is joined directly with the path.
    request.url = client.base_url + "/api/action";
    request.bearer = client.api_key;
    request.json_body = envelope;
    // Only until the request is out: an action's answer may take minutes (a clone, a push).
    request.send_timeout = client.timings.exchange;
    // judge_remote turns the HTTP outcome into the same Answer, Stop or Retry verdicts that the
    // socket path gives.
    co_return judge_remote(co_await client.http->send(std::move(request)));
}

// Makes at most action_attempts attempts, with no pause before the first. ClientTimings gives the
// pause before attempt n as retry_base * 2^(n-1), so with the 500 ms default the pauses are 500,
// 1000 and 2000 ms.
rt::Task<Result<ActionResponse>> run_action(AgentClient client, std::string name, Json params) {
    // Written once, for every attempt; a value that cannot be written fails here.
    std::string envelope;
    try {
        envelope =
            to_compact(to_json(ActionRequest{std::move(name), std::move(params), std::nullopt}));
    } catch (const Json::exception& e) {
        // A serialization failure returns before any attempt, so nothing is sent.
        co_return fail(std::string("Serialize: ") + e.what());
    }
    // Holds the text of the latest Retry verdict; if every attempt retries, this is the failure
    // the caller sees.
    std::string last_error;
    for (int attempt = 0; attempt < action_attempts; ++attempt) {
        if (attempt > 0)
            co_await rt::sleep_for(retry_pause(attempt, client.timings.retry_base));
        // Each attempt writes the same envelope bytes, built once above.
        auto outcome = co_await attempt_once(client, envelope);
        switch (outcome.verdict) {
            case Verdict::Answer:
                // An Answer ends the loop as it is, even when it reports no success.
                co_return std::move(*outcome.answer);
            case Verdict::Stop:
                // Stop ends the loop at once; later attempts are skipped even when some remain.
                co_return fail(std::move(outcome.error));
            case Verdict::Retry:
                last_error = std::move(outcome.error);
                break;
        }
    }
    co_return fail(std::move(last_error));
}

// The health GET; a JSON value, or a failure of any kind (its text is only for the caller's
// choice to drop). `any_answer` is set when a remote agent sent a response head.
rt::Task<Result<Json>> health_request(const AgentClient& client, bool& any_answer) {
    // Reset first, so every return path leaves the flag set for this call alone.
    any_answer = false;
    if (client.socket) {
        auto value = co_await unix_get_json(*client.socket, "/health", client.timings.exchange);
        // Over the socket only a successfully read JSON value counts as an answer.
        any_answer = value.ok();
        co_return value;
    }
    HttpRequest request;
    request.url = client.base_url + "/health";
    request.timeout = client.timings.exchange;
    auto outcome = co_await client.http->send(std::move(request));
    // A failure at the Body stage means a response head arrived, so the agent did answer. Failures
    // at any other stage leave the flag false.
    if (const auto* failure = std::get_if<HttpFailure>(&outcome)) {
        any_answer = failure->stage == HttpStage::Body;
        co_return fail(failure->text);
    }
    // Any HttpResponse counts as an answer before its body is even parsed.
    any_answer = true;
    auto read = read_json(std::get<HttpResponse>(outcome).body);
    // A body that is not JSON still counts as answered, yet gives a failure.
    if (!read.value)
        co_return fail(std::move(read.error));
    co_return std::move(*read.value);
}

// Drops the value and keeps only the flag, so a remote agent with an unreadable health body still
// counts as healthy.
rt::Task<bool> run_health(AgentClient client) {
    bool any_answer = false;
    (void)co_await health_request(client, any_answer);
    co_return any_answer;
}

// Every failure becomes nullopt; the any_answer flag is ignored here.
rt::Task<std::optional<Json>> run_health_data(AgentClient client) {
    bool any_answer = false;
    auto value = co_await health_request(client, any_answer);
    if (!value)
        co_return std::nullopt;
    co_return std::move(*value);
}

rt::Task<std::string> run_backend_url(AgentClient client) {
    auto data = co_await run_health_data(std::move(client));
    if (data && data->is_object()) {
        auto backend = data->find("backend");
        if (backend != data->end() && backend->is_object()) {
            auto url = backend->find("url");
            if (url != backend->end() && url->is_string())
                co_return url->get<std::string>();
        }
    }
    co_return "http://127.0.0.1:4100";
}

// A single attempt with no retry, unlike run_action.
rt::Task<Result<ActionResponse>> run_backend_action(AgentClient client, std::string backend,
                                                    std::optional<std::string> token,
                                                    std::string name, Json params) {
    HttpRequest request;
    request.post = true;
    request.url = std::string(trim_trailing_slashes(backend)) + "/api/action";
    // A token that is present replaces the client's key even when it is an empty string.
    request.bearer = token ? token : client.api_key;
    // Here timeout bounds the whole request, body included, not just sending as in attempt_once.
    request.timeout = client.timings.backend_request;
    try {
        request.json_body =
            to_compact(to_json(ActionRequest{std::move(name), std::move(params), std::nullopt}));
    } catch (const Json::exception& e) {
        co_return fail(std::string("Serialize: ") + e.what());
    }
    auto outcome = co_await client.http->send(std::move(request));
    if (const auto* failure = std::get_if<HttpFailure>(&outcome)) {
        // A Body-stage failure gets the same parse-failure prefix as an unreadable answer.
        if (failure->stage == HttpStage::Body)
            co_return fail("Failed to parse backend response: " + failure->text);
        co_return fail("Backend request failed: " + failure->text);
    }
    auto answer = read_action_response_text(std::get<HttpResponse>(outcome).body);
    if (!answer)
        co_return fail("Failed to parse backend response: " + answer.error());
    co_return std::move(*answer);
}

}  // namespace

rt::Task<Result<ActionResponse>> AgentClient::action(std::string name, Json params) const {
    // The copy of *this shares the same HttpClient through the shared_ptr.
    return run_action(*this, std::move(name), std::move(params));
}

rt::Task<bool> AgentClient::health() const {
    return run_health(*this);
}

rt::Task<std::optional<Json>> AgentClient::health_data() const {
    return run_health_data(*this);
}

rt::Task<std::string> AgentClient::backend_url() const {
    return run_backend_url(*this);
}

rt::Task<Result<ActionResponse>> AgentClient::backend_action(std::string backend_base_url,
                                                             std::optional<std::string> token,
                                                             std::string name, Json params) const {
    return run_backend_action(*this, std::move(backend_base_url), std::move(token), std::move(name),
                              std::move(params));
}

}  // namespace telmor::api
