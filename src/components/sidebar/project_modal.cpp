/*
 * Renders the project switch modal and runs what a switch or a create sets off. Choosing a listed
 * project, or confirming a new name, writes the active project's id and name, clears the project
 * path and closes the modal. A task spawned on the sidebar scope then runs follow_switch to save
 * the preference, fetch the checkout path and reload that project's sessions. The modal's
 * visibility, form flag and typed name live in ModalSignals, which the backdrop, Escape and a
 * finished create reset together.
 */
#include <string>
#include <utility>
#include <vector>

#include "components/name/name_text.hpp"
#include "components/sidebar/project_switch.hpp"
#include "components/sidebar/sidebar_parts.hpp"
#include "ui/hooks.hpp"

namespace telmor::components::sidebar {
namespace {

// The steps after a project became active: the stored preference, its checkout, its sessions.
// Each failure leaves its own part as it was and the next step still runs.
// The caller awaits it and holds the arguments for its whole run.
rt::Task<void> follow_switch(const Contexts& c, const api::AgentClient& client,
                             const std::string& id) {
    // The preference write's outcome is discarded, so its failure does not stop the path or
    // session load.
    auto preference = active_project_preference_request(id);
    (void)co_await client.action(preference.action, preference.params);
    auto show = project_show_request(id);
    auto shown = co_await client.action(show.action, show.params);
    // The path is set only when the show answer carries data naming a checkout; otherwise it keeps
    // the value the caller left, which both callers clear first.
    if (shown && shown->data)
        if (auto path = project_path_from(*shown->data))
            c.app.project_path.set(std::move(*path));
    std::optional<std::string> project = id;
    auto sessions = co_await client.list_sessions_filtered(project);
    // The session list is replaced as a whole, and only on success.
    if (sessions)
        c.store.sessions.set(std::move(*sessions));
}

void switch_to(const Contexts& c, const ModalSignals& modal, const chat::ProjectInfo& project) {
    c.app.active_project_id.set(project.id);
    c.app.active_project_name.set(project.name);
    // Cleared before the task starts, so nothing reads the old project's checkout as the new
    // one's.
    c.app.project_path.set(std::nullopt);
    modal.show.set(false);
    // The client is captured at the click, and the task holds its own copies of the contexts and
    // id for the whole run, as follow_switch requires.
    c.owner.spawn([c, id = project.id, client = c.app.client.peek()]() -> rt::Task<void> {
        co_await follow_switch(c, client, id);
    });
}

void create(const Contexts& c, const ModalSignals& modal, AgentRequest request) {
    c.owner.spawn(
        [c, modal, request = std::move(request), client = c.app.client.peek()]() -> rt::Task<void> {
            auto outcome = co_await client.action(request.action, request.params);
            auto project = created_project(outcome);
            // A failed or unreadable init answer leaves the modal and form open with the typed
            // name.
            if (!project)
                co_return;
            c.app.projects.update(
                [&](std::vector<chat::ProjectInfo>& projects) { projects.push_back(*project); });
            c.app.active_project_id.set(project->id);
            c.app.active_project_name.set(project->name);
            // The previous project's checkout must not stand for the new one meanwhile.
            c.app.project_path.set(std::nullopt);
            modal.show_form.set(false);
            modal.new_name.set("");
            modal.show.set(false);
            co_await follow_switch(c, client, project->id);
        });
}

// Hides the form and empties the name; the modal itself stays open.
void close_form(const ModalSignals& modal) {
    modal.show_form.set(false);
    modal.new_name.set("");
}

void name_key_press(const Contexts& c, const ModalSignals& modal, const ui::Event& e) {
    // An Enter that confirms an input-method composition belongs to the composition.
    if (e.key() == "Enter" && !e.is_composing()) {
        // A name that is blank after trimming sends nothing and keeps the form open.
        if (auto request = project_init_request(modal.new_name.peek()))
            create(c, modal, std::move(*request));
    } else if (e.key() == "Escape") {
        close_form(modal);
    }
}

}  // namespace

ui::Element project_modal(const Contexts& c, const ModalSignals& modal) {
    const auto& active = c.app.active_project_id.read();
    auto box = ui::div().cls("modal").child(ui::div().cls("modal-title").text("Switch project"));
    for (const auto& project : c.app.projects.read())
        box.child(ui::div()
                      .cls(active == project.id ? "modal-item active" : "modal-item")
                      .child(name_text(project.name))
                      .on("click", [c, modal, project] { switch_to(c, modal, project); }));
    // While show_form is set the form replaces the New project item, whose click sets it.
    if (modal.show_form.read()) {
        box.child(
            ui::div()
                .cls("modal-new-form")
                .child(
                    ui::input()
                        .cls("modal-input")
                        .attr("type", "text")
                        .attr("placeholder", "Project name...")
                        .value(modal.new_name.read())
                        .attr("autofocus", "")
                        .on("input", [modal](ui::Event& e) { modal.new_name.set(e.value()); })
                        .on("keypress", [c, modal](ui::Event& e) { name_key_press(c, modal, e); })
                        // This web view sends no key press for Escape.
                        .on("keydown", [modal](ui::Event& e) {
                            // Escape is caught on keydown because keypress never reports it here.
                            if (e.key() == "Escape")
                                close_form(modal);
                        })));
    } else {
        box.child(
            ui::div().cls("modal-item modal-item-new").text("+ New project").on("click", [modal] {
                modal.show_form.set(true);
            }));
    }
    std::vector<ui::Element> parts;
    // A backdrop click closes the modal and resets the form and name, so reopening starts blank.
    parts.push_back(ui::div().cls("modal-backdrop").on("click", [modal] {
        modal.show.set(false);
        modal.show_form.set(false);
        modal.new_name.set("");
    }));
    parts.push_back(std::move(box));
    return ui::fragment(std::move(parts));
}

}  // namespace telmor::components::sidebar
