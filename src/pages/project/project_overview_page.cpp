/*
 * Renders the active project's overview, or, when Settings is toggled on, a settings view that
 * adds a repository and deletes the project. One PageState of signals holds the view state: render
 * reads it, and click handlers and spawned coroutines capture it by value and set its signals to
 * change what is shown. An effect spawns load for the active project, which fills details through
 * ProjectDetails::from_json. Adding a repository refetches details the same way. Deleting the
 * project rewrites the app's project list, the stored active project and the session list, then
 * navigates to chat.
 */
#include "pages/project/project_overview_page.hpp"

#include <fmt/format.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/routes.hpp"
#include "base/white_space.hpp"
#include "chat/state/contexts.hpp"
#include "components/name/name_text.hpp"
#include "pages/project/project_details.hpp"
#include "ui/event.hpp"
#include "ui/hooks.hpp"
#include "ui/router.hpp"
#include "ui/views/status.hpp"

namespace telmor::pages {
namespace {

using project::ProjectDetails;
using project::RepoInfo;

// View state of one page instance: load writes loading, error and details, and the settings view's
// handlers write the rest. ProjectOverviewPage initialises it by position, so its use_signal list
// must follow this field order.
struct PageState {
    ui::Signal<std::optional<ProjectDetails>> details;
    ui::Signal<bool> loading;
    ui::Signal<std::optional<std::string>> error;
    ui::Signal<bool> show_settings;
    ui::Signal<bool> confirm_delete;
    ui::Signal<bool> show_add_form;
    ui::Signal<std::string> new_repo_source;  // as typed
    ui::Signal<bool> adding;
    ui::Signal<bool> deleting;  // guards "Yes, delete" against a second click of the same press
};

// The three contexts the handlers need, gathered once per render so lambdas can capture them
// together.
struct Shared {
    chat::AppContext app;
    chat::ChatStore store;
    ui::Navigator<app::Route> navigator;
};

Json project_param(const std::string& id) {
    return Json{{"project", id}};
}

// Takes id as an optional copy so the effect can pass the project as it read it. With no active
// project it only clears loading and error and keeps any earlier details. A successful response
// with no data also leaves details unchanged.
rt::Task<void> load(api::AgentClient client, std::optional<std::string> id, PageState state) {
    state.loading.set(true);
    state.error.set(std::nullopt);
    if (!id) {
        state.loading.set(false);
        co_return;
    }
    auto params = project_param(*id);
    auto outcome = co_await client.action("telmor.project.show", params);
    if (!outcome) {
        // A transport failure and an agent-reported failure get different messages; the latter
        // falls back to fixed text when the agent gives none.
        state.error.set("Connection error: " + outcome.error());
    } else if (outcome.value().success) {
        if (outcome.value().data)
            state.details.set(ProjectDetails::from_json(*outcome.value().data));
    } else {
        state.error.set(outcome.value().error.value_or("Failed to load project"));
    }
    // Cleared on every path after the id check, so the page does not stay on the loading view once
    // a response arrives.
    state.loading.set(false);
}

// Clearing the text as well as hiding the form means the next open starts empty.
void close_add_form(const PageState& state) {
    state.show_add_form.set(false);
    state.new_repo_source.set(std::string());
}

// Runs from the Add button. The adding flag turns away a second press while a request is in
// flight, and the trimmed text is checked here as well as in the button's disabled state.
void add_repository(const PageState& state, const Shared& shared) {
    if (state.adding.peek())
        return;
    std::string source(trim_white_space(state.new_repo_source.peek()));
    if (source.empty())
        return;
    state.adding.set(true);
    // The client and project id are peeked at click time, so a later change of active project does
    // not redirect this request.
    ui::spawn([client = shared.app.client.peek(), id = shared.app.active_project_id.peek(),
               source = std::move(source), state]() -> rt::Task<void> {
        // With no active project the flag is dropped and nothing is sent; the form stays open with
        // its text.
        if (!id) {
            state.adding.set(false);
            co_return;
        }
        Json params{{"project", *id}, {"source", source}};
        auto outcome = co_await client.action("telmor.repo.add", params);
        if (!outcome) {
            state.error.set("Error: " + outcome.error());
        } else if (!outcome.value().success) {
            state.error.set(outcome.value().error.value_or("Failed to add repository"));
        } else {
            // On success the project is fetched again so the new repository appears. If that fetch
            // fails the old details stay, but the form still closes.
            auto show_params = project_param(*id);
            auto shown = co_await client.action("telmor.project.show", show_params);
            if (shown && shown.value().data)
                state.details.set(ProjectDetails::from_json(*shown.value().data));
            close_add_form(state);
        }
        // Reached on every path after the id check. On a failure the form stays open with the
        // typed source for another try.
        state.adding.set(false);
    });
}

// As in add_repository, the deleting flag makes a second click do nothing until the agent answers.
void delete_project(const PageState& state, const Shared& shared) {
    auto id = shared.app.active_project_id.peek();
    if (!id || state.deleting.peek())
        return;
    state.deleting.set(true);
    ui::spawn([client = shared.app.client.peek(), id = *id, state, shared]() -> rt::Task<void> {
        auto params = project_param(id);
        auto outcome = co_await client.action("telmor.project.delete", params);
        // Released as soon as the agent answers, before the outcome is examined.
        state.deleting.set(false);
        if (!outcome) {
            state.error.set("Connection error: " + outcome.error());
            // Any failure closes the confirmation, so the Delete button returns next to the error.
            state.confirm_delete.set(false);
            co_return;
        }
        if (!outcome.value().success) {
            state.error.set(outcome.value().error.value_or("Delete failed"));
            state.confirm_delete.set(false);
            co_return;
        }
        // On success the project is removed from the app's list locally rather than refetched, and
        // the first remaining project becomes active. For example, deleting B from [A, B, C]
        // leaves [A, C] with A active.
        const auto& app = shared.app;
        auto projects = app.projects.peek();
        std::erase_if(projects, [&](const chat::ProjectInfo& p) { return p.id == id; });
        app.projects.set(projects);
        std::optional<std::string> next_id;
        Json preferences = Json::object();
        if (!projects.empty()) {
            next_id = projects.front().id;
            app.active_project_id.set(next_id);
            app.active_project_name.set(projects.front().name);
            preferences["active_project_id"] = *next_id;
        } else {
            // With no projects left, the stored preference is set to null, so the deleted id is
            // not kept as the active project.
            app.active_project_id.set(std::nullopt);
            app.active_project_name.set(std::string());
            preferences["active_project_id"] = nullptr;
        }
        (void)co_await client.action("user.preferences.update", preferences);
        // The preference update's result is ignored. Sessions are then listed for the new active
        // project (none when no project is left) and replace the store's list only if that request
        // succeeds.
        auto sessions = co_await client.list_sessions_filtered(next_id);
        if (sessions)
            shared.store.sessions.set(std::move(sessions.value()));
        // Navigation happens whether or not the session reload succeeded.
        shared.navigator.push(app::Route::chat());
    });
}

ui::Element stat(std::string value, const char* label) {
    return ui::div()
        .cls("overview-stat")
        .child(ui::span().cls("overview-stat-value").text(std::move(value)))
        .child(ui::span().cls("overview-stat-label").text(label));
}

// Shows repo_count as the agent reports it, which can differ from the number of rows listed below.
// The repository section is left out when no repository parsed.
void add_overview_view(ui::Element& page, const ProjectDetails& details) {
    page.child(ui::div()
                   .cls("overview-info")
                   .child(stat(std::to_string(details.repo_count), "repositories"))
                   .child(stat(details.created, "created")));
    if (details.repositories.empty())
        return;
    auto repos = ui::div()
                     .cls("overview-repos")
                     .child(ui::div().cls("overview-section-title").text("Repositories"));
    for (const auto& repo : details.repositories) {
        auto row =
            ui::div()
                .cls("overview-repo")
                .child(
                    ui::span().cls("overview-repo-name").child(components::name_text(repo.name)));
        // The URL span is omitted for a repository with no remote. The branch is always shown, and
        // from_json makes it "main" when the agent sends none.
        if (!repo.remote_url.empty())
            row.child(
                ui::span().cls("overview-repo-url").child(components::name_text(repo.remote_url)));
        row.child(ui::span()
                      .cls("overview-repo-branch")
                      .child(components::name_text(repo.default_branch)));
        repos.child(std::move(row));
    }
    page.child(std::move(repos));
}

// The values come from the agent: shown by the rule for its names.
ui::Element value_field(const char* label, const std::string& value, const char* value_class) {
    return ui::div()
        .cls("settings-field")
        .child(ui::label().text(label))
        .child(ui::div().cls(value_class).child(components::name_text(value)));
}

ui::Element repo_detail(const char* label, const std::string& value, const char* value_class) {
    return ui::div()
        .cls("settings-repo-detail")
        .child(ui::span().cls("settings-repo-label").text(label))
        .child(ui::span().cls(value_class).child(components::name_text(value)));
}

// Builds the add-repository input with its Cancel and Add buttons. All three are disabled while a
// request is in flight, so the text cannot change under it.
ui::Element add_form(const PageState& state, const Shared& shared) {
    const bool adding = state.adding.read();
    const auto& source = state.new_repo_source.read();
    auto input = ui::input()
                     .attr("type", "text")
                     .cls("settings-input")
                     .attr("placeholder", "Git URL or local path...")
                     .value(source)
                     .on("input", [state](ui::Event& e) { state.new_repo_source.set(e.value()); })
                     .on("keydown", [state](ui::Event& e) {
                         // Escape discards the typed source the same way Cancel does.
                         if (e.key() == "Escape")
                             close_add_form(state);
                     });
    auto cancel = ui::button().cls("settings-cancel-btn").text("Cancel").on("click", [state] {
        close_add_form(state);
    });
    auto add = ui::button()
                   .cls("settings-save-btn")
                   .text(adding ? "Adding..." : "Add")
                   .on("click", [state, shared] { add_repository(state, shared); });
    input.disabled(adding);
    cancel.disabled(adding);
    // Matches add_repository's own trim check, so Add is enabled only when a press would send
    // something.
    add.disabled(adding || trim_white_space(source).empty());
    return ui::div()
        .cls("settings-add-repo-form")
        .child(std::move(input))
        .child(ui::div()
                   .cls("settings-add-repo-actions")
                   .child(std::move(cancel))
                   .child(std::move(add)));
}

// Settings view: read-only general fields, the repository list with its add form, and a two-step
// delete. The count in the section title is repo_count, not the list's length.
void add_settings_view(ui::Element& page, const ProjectDetails& details, const PageState& state,
                       const Shared& shared) {
    auto general = ui::div()
                       .cls("settings-section")
                       .child(ui::div().cls("settings-section-title").text("General"))
                       .child(value_field("Name", details.name, "settings-value"))
                       .child(value_field("ID", details.id, "settings-value mono"))
                       .child(value_field("Created", details.created, "settings-value"));

    auto repos = ui::div()
                     .cls("settings-section")
                     .child(ui::div()
                                .cls("settings-section-title")
                                .text("Repositories")
                                .child(ui::span()
                                           .cls("settings-count")
                                           .text(fmt::format("({})", details.repo_count))));
    for (const auto& repo : details.repositories) {
        auto entry =
            ui::div()
                .cls("settings-repo")
                .child(ui::div().cls("settings-repo-name").child(components::name_text(repo.name)));
        if (!repo.remote_url.empty())
            entry.child(repo_detail("Remote:", repo.remote_url, "settings-repo-value mono"));
        if (!repo.main_checkout.empty())
            entry.child(repo_detail("Path:", repo.main_checkout, "settings-repo-value mono"));
        entry.child(repo_detail("Branch:", repo.default_branch, "settings-repo-value"));
        repos.child(std::move(entry));
    }
    // The add form takes the button's place while show_add_form is set; close_add_form switches
    // back.
    if (state.show_add_form.read()) {
        repos.child(add_form(state, shared));
    } else {
        repos.child(
            ui::button().cls("settings-add-btn").text("+ Add repository").on("click", [state] {
                state.show_add_form.set(true);
            }));
    }

    auto danger = ui::div()
                      .cls("settings-section settings-danger")
                      .child(ui::div().cls("settings-section-title").text("Danger Zone"));
    // Deleting takes two clicks. The first only sets confirm_delete; the confirmation's button
    // calls delete_project, which also ignores repeated presses.
    if (state.confirm_delete.read()) {
        danger.child(
            ui::div()
                .cls("settings-confirm-delete")
                .child(ui::p().text("Delete project \"" + details.name +
                                    "\" and all its data? This cannot be undone."))
                .child(ui::div()
                           .cls("settings-confirm-actions")
                           .child(ui::button()
                                      .cls("settings-cancel-btn")
                                      .text("Cancel")
                                      .on("click", [state] { state.confirm_delete.set(false); }))
                           .child(ui::button()
                                      .cls("settings-delete-confirm-btn")
                                      .text("Yes, delete")
                                      .on("click",
                                          [state, shared] { delete_project(state, shared); }))));
    } else {
        danger.child(ui::button()
                         .cls("settings-delete-btn")
                         .text("Delete this project")
                         .on("click", [state] { state.confirm_delete.set(true); }));
    }
    page.child(std::move(general));
    page.child(std::move(repos));
    page.child(std::move(danger));
}

}  // namespace

// Order of the output: the header, then any error, then one of these: the loading view, a
// no-project message, nothing more when details have not arrived, or the overview or settings
// view.
ui::Element ProjectOverviewPage() {
    const Shared shared{
        ui::use_context<chat::AppContext>(),
        ui::use_context<chat::ChatStore>(),
        ui::use_context<ui::Navigator<app::Route>>(),
    };
    // Positional initialisation: the nine signals follow PageState's field order, each starting
    // empty or false.
    const PageState state{
        ui::use_signal(std::optional<ProjectDetails>()),
        ui::use_signal(false),
        ui::use_signal(std::optional<std::string>()),
        ui::use_signal(false),
        ui::use_signal(false),
        ui::use_signal(false),
        ui::use_signal(std::string()),
        ui::use_signal(false),
        ui::use_signal(false),
    };
    // The effect reads the active project id and the client, so it reruns and reloads when either
    // changes; each run spawns its own load.
    ui::use_effect([app = shared.app, state] {
        auto id = app.active_project_id.read();
        auto client = app.client.read();
        ui::spawn([client = std::move(client), id = std::move(id), state]() -> rt::Task<void> {
            co_await load(client, id, state);
        });
    });

    const auto& details = state.details.read();
    const bool show_settings = state.show_settings.read();
    auto page = ui::div()
                    .cls("overview-page")
                    .child(ui::div()
                               .cls("overview-header")
                               .child(ui::h2().child(details ? components::name_text(details->name)
                                                             : ui::text("Project")))
                               .child(ui::button()
                                          .cls(show_settings ? "overview-settings-btn active"
                                                             : "overview-settings-btn")
                                          .attr("title", "Settings")
                                          .text("Settings")
                                          .on("click", [state] {
                                              // Toggles from the current value through peek.
                                              // Switching views keeps the loaded details, so no
                                              // reload happens.
                                              state.show_settings.set(!state.show_settings.peek());
                                          })));
    // An error is shown above whichever body follows, the loading view included.
    if (const auto& error = state.error.read())
        page.child(ui::error_view(*error));
    if (state.loading.read())
        return std::move(page).child(ui::loading_view("Loading..."));
    if (!shared.app.active_project_id.read())
        return std::move(page).child(ui::div().cls("settings-empty").text("No project selected"));
    // Reached when no load has produced details yet, for example after a failed first load; only
    // the header and any error show.
    if (!details)
        return page;
    if (show_settings)
        add_settings_view(page, *details, state, shared);
    else
        add_overview_view(page, *details);
    return page;
}

}  // namespace telmor::pages
