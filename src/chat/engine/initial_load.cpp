#include "chat/engine/initial_load.hpp"

#include "base/log/logger.hpp"
#include "chat/state/preferences.hpp"

namespace telmor::chat {
namespace {

constexpr const char* kTarget = "telmor::chat::state::effects";

rt::Task<void> load_projects(const api::AgentClient& client, const AppContext& app) {
    auto answer = co_await client.action("telmor.project.list", Json::object());
    if (!answer.ok())
        co_return;
    if (auto projects = read_projects(answer->data))
        app.projects.set(std::move(*projects));
}

void choose_project(const AppContext& app, const std::string& id) {
    app.active_project_id.set(id);
    app.active_project_name.set(project_name_for(app.projects.peek(), id));
}

// Switches to a stored remote agent when the environment names none and it answers.
rt::Task<std::optional<api::AgentClient>> stored_remote(const Preferences& prefs) {
    if (api::agent_url_from_env() || !prefs.agent_url)
        co_return std::nullopt;
    auto remote = api::AgentClient::remote(*prefs.agent_url, prefs.agent_api_key);
    if (!co_await remote.health()) {
        LOG_WARN(kTarget, "Saved remote agent unreachable: " + *prefs.agent_url);
        co_return std::nullopt;
    }
    LOG_INFO(kTarget, "Switching to remote agent: " + *prefs.agent_url);
    co_return remote;
}

}  // namespace

rt::Task<void> load_initial_data(api::AgentClient client, AppContext app, ChatStore store) {
    LOG_INFO(kTarget, "Loading projects and preferences...");
    // The preferences come first: a stored remote agent they name answers the rest of the load,
    // the project list included, so the list is asked for once, of the agent the window shows.
    std::optional<std::string> chosen;
    bool preferences_read = false;
    auto answer = co_await client.action("user.preferences.get", Json::object());
    if (!answer.ok()) {
        LOG_ERROR(kTarget, "Failed to load preferences: " + answer.error());
    } else if (!answer->data) {
        LOG_WARN(kTarget, "user.preferences.get returned no data");
    } else {
        preferences_read = true;
        const Json& data = *answer->data;
        LOG_INFO(kTarget, "Loaded user preferences",
                 log::field("data", to_compact(redact_preferences(data))));
        const Preferences prefs = read_preferences(data);
        chosen = prefs.active_project_id;
        if (prefs.backend_api_key) {
            app.backend_api_key.set(prefs.backend_api_key);
            LOG_INFO(kTarget, "Loaded backend API key from preferences");
        }
        if (prefs.backend_user_name)
            app.backend_user_name.set(prefs.backend_user_name);
        if (prefs.roles)
            app.roles.set(*prefs.roles);
        if (prefs.backend_env)
            app.backend_env.set(*prefs.backend_env);
        if (prefs.onboarding_completed)
            app.onboarding_completed.set(*prefs.onboarding_completed);

        if (auto remote = co_await stored_remote(prefs)) {
            // The rest of the load asks the agent the window now shows.
            client = *remote;
            app.client.set(std::move(*remote));
        }
    }

    co_await load_projects(client, app);
    if (chosen)
        choose_project(app, *chosen);

    if (!chosen) {
        const auto& projects = app.projects.peek();
        if (preferences_read && !projects.empty()) {
            // The agent holds no choice yet: the first project becomes the stored one.
            chosen = projects.front().id;
            choose_project(app, *chosen);
            rt::spawn_ui([client, id = *chosen]() -> rt::Task<void> {
                Json params = Json::object();
                params["active_project_id"] = id;
                (void)co_await client.action("user.preferences.update", std::move(params));
            }).detach();
        } else if (!preferences_read) {
            // Without the preferences the stored choice is unknown: keep what is shown, and
            // never overwrite the agent's choice.
            chosen = app.active_project_id.peek();
            if (!chosen && !projects.empty()) {
                chosen = projects.front().id;
                choose_project(app, *chosen);
            }
        }
    }

    if (chosen) {
        Json params = Json::object();
        params["project"] = *chosen;
        auto show = co_await client.action("telmor.project.show", std::move(params));
        std::optional<std::string> path;
        if (show.ok())
            path = project_path_from(show->data);
        if (path) {
            LOG_INFO(kTarget, "Project path resolved: " + *path);
        } else {
            LOG_WARN(kTarget, "Could not resolve project path for " + *chosen);
        }
        app.project_path.set(std::move(path));
    }

    auto sessions = co_await client.list_sessions_filtered(chosen);
    if (sessions.ok()) {
        store.sessions.set(std::move(*sessions));
    } else {
        LOG_ERROR(kTarget, "Failed to load sessions: " + sessions.error());
        store.error_banner.set("Agent not available: " + sessions.error());
    }
}

}  // namespace telmor::chat
