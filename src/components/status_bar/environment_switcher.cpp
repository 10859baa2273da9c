/*
 * Renders the backend environment switcher in the bar's right side. It has a trigger with the sync
 * dot and the current environment's label, and while state.show_env is set it adds an overlay and
 * a popover listing the fixed environments. The trigger toggles show_env. Choosing an entry writes
 * its id into app.backend_env and closes the popover.
 */
#include "components/status_bar/service_entry.hpp"
#include "components/status_bar/status_bar_parts.hpp"

namespace telmor::components::status_bar {
namespace {

// One selectable backend: id is the value stored in app.backend_env, and label is the text shown
// in the list.
struct Environment {
    const char* id;
    const char* label;
    const char* url;  // shown only; nothing connects to it from here
};

// These are the only choices offered. An id in backend_env that matches neither still appears on
// the trigger through environment_label, but no row is checked.
constexpr Environment environments[] = {
    {"local", "local", "http://127.0.0.1:4100"},
    {"production", "prod", "https://api.telmor.dev"},
};

}  // namespace

ui::Element environment_switcher(const State& state) {
    const bool open = state.show_env.read();
    const auto& current = state.app.backend_env.read();
    // The switcher sits inside the bar's right side, whose click toggles the update banner;
    // choosing an environment is not a request for the banner.
    auto switcher = ui::div().cls("backend-env-switcher").on("click", [](ui::Event& event) {
        event.stop_propagation();
    });
    // The overlay is inside the switcher, so clicking it closes this popover, and the switcher's
    // handler then stops the click.
    if (open) {
        switcher.child(
            ui::div().cls("sb-overlay").on("click", [show = state.show_env] { show.set(false); }));
    }
    switcher.child(ui::div()
                       .cls("status-item clickable")
                       .on("click", [show = state.show_env] { show.set(!show.peek()); })
                       .child(ui::span().cls(sync_dot_class(state.sync.read())))
                       .child(ui::span().text(environment_label(current)))
                       .child(ui::span().cls("sb-branch-chevron").text("▴")));
    // When closed, only the trigger is returned and no list is built.
    if (!open)
        return switcher;

    auto list = ui::div().cls("env-popover-list");
    for (const auto& env : environments) {
        // The stored id is compared with the table's id, not with its label, so "production" marks
        // the row as current and "prod" does not.
        const bool is_current = current == env.id;
        auto name = ui::div().cls("env-name");
        if (is_current)
            name.child(ui::span().cls("env-check").text("✓ "));
        name.text(env.label);
        list.child(ui::div()
                       .cls(is_current ? "env-item active" : "env-item")
                       .on("click",
                           [state, id = std::string(env.id)] {
                               state.app.backend_env.set(id);
                               state.show_env.set(false);
                           })
                       .child(ui::div()
                                  .cls("env-info")
                                  .child(std::move(name))
                                  .child(ui::div().cls("env-url").text(env.url))));
    }
    return std::move(switcher).child(
        ui::div()
            .cls("env-popover")
            .child(ui::div()
                       .cls("env-popover-header")
                       .child(ui::span().cls("env-popover-title").text("Backend")))
            .child(std::move(list)));
}

}  // namespace telmor::components::status_bar
