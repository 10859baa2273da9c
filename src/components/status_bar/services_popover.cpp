/*
 * Builds the services item in the status bar and the popover it toggles. Each popover row reads
 * one entry of state.services through read_service. Active services get stop and restart buttons,
 * and the others get start. Clicking a row opens that service's logs tab in the context panel. A
 * button sends its action to the agent and marks the service in state.busy_service until the call
 * returns.
 */
#include <utility>

#include "components/context_panel/state/context_panel_state.hpp"
#include "components/name/name_text.hpp"
#include "components/status_bar/service_entry.hpp"
#include "components/status_bar/status_bar_parts.hpp"
#include "ui/hooks.hpp"

namespace telmor::components::status_bar {
namespace {

// Marks the service busy while its start, stop or restart is in flight; the next poll pass
// shows the outcome.
void run_service_action(const State& state, std::string action, std::string name) {
    // The client is taken when the click happens; a later change to app.client does not redirect
    // this call.
    auto client = state.app.client.peek();
    // Only one name is held at a time, and a new action replaces the previous mark.
    state.busy_service.set(name);
    // Parameters are built outside the coroutine: g++ 12 miscompiles braced JSON inside one.
    Json params = {{"name", name}};
    ui::spawn([client = std::move(client), action = std::move(action), params,
               busy = state.busy_service]() -> rt::Task<void> {
        (void)co_await client.action(action, params);
        busy.set(std::nullopt);
    });
}

ui::Element action_button(const State& state, const ServiceEntry& service, const char* cls,
                          const char* title, const char* glyph, const char* action) {
    auto button = ui::button().cls(cls).attr("title", title).text(glyph);
    // Only the buttons of the service whose action is in flight are disabled, matched by name; the
    // other rows stay usable.
    button.disabled(state.busy_service.read() == service.name);
    return std::move(button).on("click", [state, action, name = service.name](ui::Event& e) {
        // Stops the click from reaching the row, whose handler would open the logs and close the
        // popover.
        e.stop_propagation();
        run_service_action(state, action, name);
    });
}

void open_logs(const State& state, const std::string& name) {
    // Without a context panel there is nowhere to open the logs, but the popover still closes.
    if (state.panel) {
        components::open_tab(*state.panel, components::service_logs_tab(name),
                             /*raise_width=*/false);
    }
    state.show_services.set(false);
}

ui::Element service_row(const State& state, const ServiceEntry& service) {
    auto actions = ui::div().cls("svc-actions");
    if (service.active()) {
        actions.child(
            action_button(state, service, "svc-action-btn stop", "Stop", "■", "service.stop"));
        actions.child(action_button(state, service, "svc-action-btn restart", "Restart", "↻",
                                    "service.restart"));
    } else {
        actions.child(
            action_button(state, service, "svc-action-btn start", "Start", "▶", "service.start"));
    }
    return ui::div()
        .cls("svc-popover-item")
        .on("click", [state, name = service.name] { open_logs(state, name); })
        .child(ui::span().cls(service_dot_class(service)))
        .child(ui::div()
                   .cls("svc-info")
                   .child(ui::div().cls("svc-name").child(name_text(service.name)))
                   .child(ui::div().cls("svc-detail").text(service_detail_text(service))))
        .child(std::move(actions));
}

}  // namespace

ui::Element services_popover(const State& state) {
    if (!state.show_services.read())
        return ui::nothing();
    const auto& services = state.services.read();
    auto list = ui::div().cls("svc-popover-list");
    // An empty list shows a placeholder, and the header still reads "0 configured".
    if (services.empty())
        list.child(ui::div().cls("svc-popover-empty").text("No services configured"));
    // Every entry is listed whatever its state, and the header counts them all, while the
    // trigger's summary counts only running ones.
    for (const auto& entry : services)
        list.child(service_row(state, read_service(entry)));
    return ui::div()
        .cls("svc-popover")
        .child(ui::div()
                   .cls("svc-popover-header")
                   .child(ui::span().cls("svc-popover-title").text("Services"))
                   .child(ui::span()
                              .cls("svc-popover-count")
                              .text(std::to_string(services.size()) + " configured")))
        .child(std::move(list));
}

ui::Element services_item(const State& state) {
    const auto& services = state.services.read();
    return ui::div()
        .cls("status-item clickable")
        .on("click", [show = state.show_services] { show.set(!show.peek()); })
        .child(ui::span().cls(services_summary_dot_class(services)))
        .child(ui::span().text(services_summary_text(services)));
}

}  // namespace telmor::components::status_bar
