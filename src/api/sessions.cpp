// The two session calls: each one action with the usual retry rule.
#include "api/agent_client.hpp"

#include "base/json_member.hpp"

namespace telmor::api {

namespace {

using util::fail;

// The agent's own error text for a refused action, or a fixed one when it gave none.
util::Failure refusal(const ActionResponse& answer) {
    return fail(answer.error.value_or("Unknown error"));
}

// A free coroutine taking the client by value: create_session copies *this into its frame, so the
// task does not refer back to the caller's client.
rt::Task<Result<ChatSession>> run_create(AgentClient client, std::string model,
                                         std::optional<std::string> project_id) {
    // The model is always sent; project_id only when given.
    Json params = {{"model", model}};
    if (project_id)
        params["project_id"] = *project_id;
    auto answer = co_await client.action("chat.sessions.create", std::move(params));
    if (!answer)
        co_return fail(std::move(answer).error());
    if (!answer->success)
        co_return refusal(*answer);
    // A successful answer without data still fails.
    if (!answer->data)
        co_return fail("No data in response");
    const Json& data = *answer->data;
    // A session without an id could never be addressed again; refuse it instead of storing it.
    auto id = string_member(data, "id");
    // An empty id is refused like a missing one.
    if (!id || id->empty())
        co_return fail("No session id in response");
    ChatSession session;
    session.id = std::move(*id);
    // An answer without a model keeps the requested one; agent_id and project_id stay empty when
    // absent.
    session.agent_model = string_member(data, "model").value_or(model);
    session.agent_id = string_member(data, "agent_id");
    session.project_id = string_member(data, "project_id");
    co_return session;
}

rt::Task<Result<std::vector<ChatSession>>> run_list(AgentClient client,
                                                    std::optional<std::string> project_id) {
    // An empty object, not null, when no project filter is given.
    Json params = Json::object();
    if (project_id)
        params["project_id"] = *project_id;
    auto answer = co_await client.action("chat.sessions.list", std::move(params));
    if (!answer)
        co_return fail(std::move(answer).error());
    if (!answer->success)
        co_return refusal(*answer);
    if (!answer->data)
        co_return fail("No data");
    const Json& data = *answer->data;
    // Data that is not an object, or lacks `sessions`, yields an empty list rather than a failure;
    // only a malformed `sessions` fails.
    if (data.is_object()) {
        auto sessions = data.find("sessions");
        if (sessions != data.end()) {
            auto list = read_chat_sessions(*sessions);
            if (!list)
                co_return fail("Failed to parse sessions: " + list.error());
            co_return std::move(*list);
        }
    }
    co_return std::vector<ChatSession>{};
}

}  // namespace

rt::Task<Result<ChatSession>> AgentClient::create_session(
    std::string model, std::optional<std::string> project_id) const {
    return run_create(*this, std::move(model), std::move(project_id));
}

rt::Task<Result<std::vector<ChatSession>>> AgentClient::list_sessions_filtered(
    std::optional<std::string> project_id) const {
    return run_list(*this, std::move(project_id));
}

}  // namespace telmor::api
