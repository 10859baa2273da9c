/*
 * Runs two endless polling loops against the agent. The worktree loop carries a WorktreeState
 * across cycles: it caches the active project's first repository (fetched again when the active
 * project changes), asks which work session is active, probes the expected worktree directory and
 * publishes its path and git branch, clearing both when there is nothing valid to show. A failed
 * probe is remembered per work session so it is not repeated while that session stays active. The
 * workflow loop fetches the chat context of each streaming session and stores it by process and
 * session id; with nothing streaming it sleeps on the wake signal and then realigns to its period.
 */
#include "chat/engine/pollers.hpp"

#include "base/runtime/timers.hpp"

namespace telmor::chat {
namespace {

struct Repository {
    std::string main_checkout;
    std::string project_root;
};

// Yields a repository only when the first "repositories" entry is an object with a non-empty
// string "main_checkout"; "project_root" is optional and stays empty when absent or not a string.
// Any other shape gives nullopt.
std::optional<Repository> first_repository(const std::optional<Json>& data) {
    if (!data || !data->is_object())
        return std::nullopt;
    auto repos = data->find("repositories");
    if (repos == data->end() || !repos->is_array() || repos->empty())
        return std::nullopt;
    const Json& first = repos->front();
    if (!first.is_object())
        return std::nullopt;
    auto checkout = first.find("main_checkout");
    if (checkout == first.end() || !checkout->is_string() ||
        checkout->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    Repository repo{checkout->get<std::string>(), {}};
    if (auto root = first.find("project_root"); root != first.end() && root->is_string()) {
        repo.project_root = root->get<std::string>();
    }
    return repo;
}

// Example: checkout "/src/app", session "ws1", root "web" give "/src/app/.worktrees/ws1/web"; with
// an empty root the path ends at "/src/app/.worktrees/ws1".
std::string worktree_path_for(const Repository& repo, const std::string& work_session) {
    std::string path = repo.main_checkout + "/.worktrees/" + work_session;
    if (!repo.project_root.empty())
        path += "/" + repo.project_root;
    return path;
}

// State kept between cycles of the worktree poller.
struct WorktreeState {
    // The project the cached repository belongs to; a change here resets the other two fields.
    std::optional<std::string> seen_project;
    std::optional<Repository> repository;
    // The work session whose probe failed; while it stays active the cycle returns before probing
    // again.
    std::optional<std::string> failed_session;
};

void clear_worktree(const AppContext& app) {
    app.worktree_path.set(std::nullopt);
    app.worktree_branch.set(std::nullopt);
}

rt::Task<void> worktree_cycle(const api::AgentClient& client, const AppContext& app,
                              WorktreeState& st) {
    // Until the initial load resolves a project path the cycle does nothing and leaves the
    // worktree signals as they are.
    if (!app.project_path.peek())
        co_return;
    const auto project = app.active_project_id.peek();
    // Optionals compare by value, so switching to or from no project also counts as a change.
    if (project != st.seen_project) {
        st.repository.reset();
        st.failed_session.reset();
        st.seen_project = project;
    }
    // Fetched only while not cached; a failed show leaves it unset, so the next cycle asks again.
    if (!st.repository && project) {
        Json params = Json::object();
        params["project"] = *project;
        auto show = co_await client.action("telmor.project.show", std::move(params));
        if (show.ok())
            st.repository = first_repository(show->data);
    }

    auto check = co_await client.action("work.session.check_active", Json::object());
    // A failed check clears the published worktree but keeps the failed session, so that session
    // is still not probed again.
    if (!check.ok() || !check->success) {
        clear_worktree(app);
        co_return;
    }
    // A successful check without data leaves the published values untouched.
    if (!check->data)
        co_return;
    const Json& data = *check->data;
    const auto active = data.is_object() ? data.find("active") : data.end();
    // No active work session: the failed probe is forgotten too, so a later session with the same
    // id is probed afresh.
    if (active == data.end() || !active->is_boolean() || !active->get<bool>()) {
        st.failed_session.reset();
        clear_worktree(app);
        co_return;
    }
    const auto session = data.find("session_id");
    // Without a session id or a known repository no path can be built.
    if (session == data.end() || !session->is_string() || !st.repository) {
        clear_worktree(app);
        co_return;
    }
    const std::string work_session = session->get<std::string>();
    // Returns without clearing: the signals were already cleared when this session's probe failed.
    if (st.failed_session == work_session)
        co_return;

    const std::string path = worktree_path_for(*st.repository, work_session);
    Json probe_params = Json::object();
    probe_params["path"] = path;
    probe_params["depth"] = 1;
    // A one-level tree listing used only to learn whether the directory exists.
    auto probe = co_await client.action("fs.tree", std::move(probe_params));
    if (!probe.ok() || !probe->success) {
        st.failed_session = work_session;
        clear_worktree(app);
        co_return;
    }
    st.failed_session.reset();
    // The path is published before the status call; when git.status fails or has no data the
    // previous branch stays.
    app.worktree_path.set(path);
    Json status_params = Json::object();
    status_params["cwd"] = path;
    auto status = co_await client.action("git.status", std::move(status_params));
    if (!status.ok() || !status->data)
        co_return;
    std::optional<std::string> branch;
    if (status->data->is_object()) {
        if (auto b = status->data->find("branch"); b != status->data->end() && b->is_string()) {
            branch = b->get<std::string>();
        }
    }
    // A status without a string "branch" sets the branch to nullopt.
    app.worktree_branch.set(std::move(branch));
}

// How long until the next of the cycles, `period` apart, that began `since` ago.
rt::Clock::duration until_next_beat(rt::Clock::duration since, rt::Clock::duration period) {
    // Example: period 4 s, idle 9 s gives into 1 s and a 3 s wait; idle exactly 8 s gives into
    // zero and no wait.
    const auto into = since % period;
    return into == rt::Clock::duration::zero() ? into : period - into;
}

}  // namespace

// The state lives for the whole task, so the cache and failed probe survive between cycles; each
// sleep starts after a cycle ends, so cycles are a period plus their own run time apart.
rt::Task<void> run_worktree_poller(api::AgentClient client, AppContext app, PollTiming timing) {
    WorktreeState state;
    while (true) {
        co_await worktree_cycle(client, app, state);
        co_await rt::sleep_for(timing.worktree);
    }
}

rt::Task<void> run_workflow_poller(api::AgentClient client, std::string process_id, ChatStore store,
                                   PollTiming timing) {
    while (true) {
        std::vector<std::string> streaming;
        // A session counts as streaming only when it has a state entry with is_streaming set; the
        // order follows the session list.
        for (const auto& session : store.sessions.peek()) {
            const auto& states = store.session_states.peek();
            auto it = states.find(session.id);
            if (it != states.end() && it->second.peek().is_streaming)
                streaming.push_back(session.id);
        }
        // Without a session owner there is no wake signal, so the loop falls through and just
        // sleeps a period.
        if (streaming.empty() && store.session_owner) {
            // Nothing to ask until a turn starts or the list changes: the cycles in between
            // would ask nothing, so they are waited out without waking the UI thread. The next
            // cycle still comes on the beat the cycles would have kept.
            const auto idle_since = rt::Clock::now();
            co_await store.session_owner->workflow_wake.next();
            // Example: period 4 s, woken after 10 s idle: sleeps 2 s, so the next cycle lands on
            // the 12 s beat.
            co_await rt::sleep_for(until_next_beat(rt::Clock::now() - idle_since, timing.workflow));
            continue;
        }
        for (const auto& id : streaming) {
            Json params = Json::object();
            params["session_id"] = id;
            auto answer = co_await client.action("chat.context", std::move(params));
            // A failed or empty answer skips only that session and leaves its earlier stored
            // context in place.
            if (!answer.ok() || !answer->success || !answer->data)
                continue;
            auto context = WorkflowContext::from_api(*answer->data);
            store.workflow_contexts.update([&](WorkflowContexts& map) {
                // Example key "4242-abc"; insert_or_assign replaces the context stored for that
                // session in an earlier cycle.
                map.insert_or_assign(process_id + "-" + id, std::move(context));
            });
        }
        co_await rt::sleep_for(timing.workflow);
    }
}

}  // namespace telmor::chat
