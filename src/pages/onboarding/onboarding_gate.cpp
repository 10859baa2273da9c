/*
 * Runs the three-step onboarding card: name, e-mail, then roles. Per-render signals hold the step,
 * the typed texts, the chosen roles, an error line and a saving flag; Continue checks the current
 * field and advances, and Get Started sends one preference update through the client, after which
 * the app context's roles and completion flag are set. The steps only go forward.
 */
#include "pages/onboarding/onboarding_gate.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat/state/contexts.hpp"
#include "components/form/labelled_input.hpp"
#include "pages/onboarding/onboarding_steps.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"
#include "ui/window_drag.hpp"

namespace telmor::pages {
namespace {

using onboarding::Step;

// Captured by value in every handler, which then sets the same signals the render reads.
struct GateState {
    ui::Signal<Step> step;
    ui::Signal<std::string> name;   // as typed
    ui::Signal<std::string> email;  // as typed
    ui::Signal<std::vector<std::string>> roles;
    ui::Signal<std::optional<std::string>> error;
    ui::Signal<bool> saving;
};

void next_from(const GateState& gate, Step from) {
    // A Continue from a step already left does nothing, so a late second click cannot check the
    // next step's field.
    if (gate.step.peek() != from)
        return;
    // Any step other than Name is checked as the e-mail step; only Name and Email are passed in.
    auto error = from == Step::Name ? onboarding::check_name(gate.name.peek())
                                    : onboarding::check_email(gate.email.peek());
    if (error) {
        gate.error.set(std::move(error));
        return;
    }
    // A pass clears any earlier error before the next step shows.
    gate.error.set(std::nullopt);
    gate.step.set(from == Step::Name ? Step::Email : Step::Roles);
}

// `saving` is set here, before anything is awaited: a double click sends one update.
void finish(const GateState& gate, const chat::AppContext& app) {
    if (gate.saving.peek())
        return;
    // The roles are copied now, so the set stored in the app context is the one that was sent,
    // even if chips are toggled meanwhile.
    auto roles = gate.roles.peek();
    if (roles.empty()) {
        gate.error.set("Please select at least one role");
        return;
    }
    auto preferences = onboarding::saved_preferences(gate.name.peek(), gate.email.peek(), roles);
    gate.error.set(std::nullopt);
    gate.saving.set(true);
    ui::spawn([client = app.client.peek(), preferences = std::move(preferences),
               roles = std::move(roles), gate, app]() -> rt::Task<void> {
        auto outcome = co_await client.action("user.preferences.update", preferences);
        // Cleared before the outcome is examined, so the button comes back after a failure as well
        // as a success.
        gate.saving.set(false);
        // Two failures: the call itself failing, and the node answering without success, whose own
        // error is shown when it gives one.
        if (!outcome) {
            gate.error.set("Connection error: " + outcome.error());
        } else if (!outcome.value().success) {
            gate.error.set(outcome.value().error.value_or("Failed to save"));
        } else {
            // The roles decide what the shell offers: they take effect now, not at the next
            // start.
            app.roles.set(roles);
            app.onboarding_completed.set(true);
        }
    });
}

ui::Element role_chip(const onboarding::RoleInfo& role, const GateState& gate, bool selected) {
    return ui::button()
        .cls(selected ? "onboarding-role-chip selected" : "onboarding-role-chip")
        .on("click",
            [gate, id = std::string(role.id)] {
                gate.roles.set(onboarding::toggle_role(gate.roles.peek(), id));
            })
        .child(ui::div().cls("onboarding-role-icon").text(role.icon))
        .child(ui::div()
                   .cls("onboarding-role-text")
                   .child(ui::span().cls("onboarding-role-label").text(role.label))
                   .child(ui::span().cls("onboarding-role-desc").text(role.description)));
}

// The four elements of a text step, added to the card.
void add_text_step(ui::Element& card, const char* title, const char* subtitle, const char* type,
                   const char* placeholder, ui::Signal<std::string> text,
                   std::function<void()> on_continue) {
    card.child(ui::h2().cls("onboarding-title").text(title));
    card.child(ui::p().cls("onboarding-subtitle").text(subtitle));
    // Keyed by the step's input: each step's field is a new element, which takes the focus.
    card.child(components::labelled_input(
        components::kCardInput,
        {.type = type, .placeholder = placeholder, .key = type, .autofocus = true}, text));
    card.child(
        ui::div()
            .cls("onboarding-actions")
            .child(ui::button()
                       .cls("onboarding-primary-btn")
                       .text("Continue")
                       .on("click", [on_continue = std::move(on_continue)] { on_continue(); })));
}

}  // namespace

ui::Element OnboardingGate() {
    const auto app = ui::use_context<chat::AppContext>();
    // Hook signals, so the step and the typed values persist across renders of the gate.
    GateState gate{
        ui::use_signal(Step::Name),
        ui::use_signal(std::string()),
        ui::use_signal(std::string()),
        ui::use_signal(std::vector<std::string>()),
        ui::use_signal(std::optional<std::string>()),
        ui::use_signal(false),
    };
    auto page = ui::use_page();
    // Read, not peeked: a change of step renders the card again.
    const Step step = gate.step.read();

    auto dots = ui::div().cls("onboarding-steps");
    // Three dots for the three steps; step_dot_class marks those before the current one done.
    for (int dot = 0; dot < 3; ++dot)
        dots.child(ui::div().cls(onboarding::step_dot_class(dot, step)));

    auto card = ui::div()
                    .cls(step == Step::Roles ? "onboarding-card wide" : "onboarding-card")
                    .child(std::move(dots));
    if (const auto& error = gate.error.read())
        // Keyed: the line comes and goes above the inputs, which keep their elements (and the
        // focus) instead of each taking over its neighbour's.
        card.child(ui::div().key("error").cls("onboarding-error").text(*error));

    switch (step) {
        case Step::Name:
            add_text_step(card, "What's your name?",
                          "We'll use this to personalize your workspace.", "text", "Your name",
                          gate.name, [gate] { next_from(gate, Step::Name); });
            break;
        case Step::Email:
            add_text_step(card, "Your email", "Used for notifications and team invitations.",
                          "email", "you@company.com", gate.email,
                          [gate] { next_from(gate, Step::Email); });
            break;
        case Step::Roles: {
            // Read so a toggled chip renders again as selected.
            const auto& chosen = gate.roles.read();
            auto grid = ui::div().cls("onboarding-role-grid");
            // Chips follow the offered order, not the order chosen, and are matched by id.
            for (const auto& role : onboarding::roles_offered()) {
                const bool selected =
                    std::find(chosen.begin(), chosen.end(), role.id) != chosen.end();
                grid.child(role_chip(role, gate, selected));
            }
            // While saving, the button is disabled and relabelled, and finish also returns early,
            // so a click cannot send a second update.
            const bool saving = gate.saving.read();
            auto get_started = ui::button()
                                   .cls("onboarding-primary-btn")
                                   .text(saving ? "Saving..." : "Get Started")
                                   .on("click", [gate, app] { finish(gate, app); });
            get_started.disabled(saving);
            card.child(ui::h2().cls("onboarding-title").text("What do you do?"));
            card.child(ui::p()
                           .cls("onboarding-subtitle")
                           .text("Select all that apply. This shapes what you see."));
            card.child(std::move(grid));
            card.child(
                ui::div()
                    .cls("onboarding-actions")
                    .child(std::move(get_started))
                    .child(ui::span().cls("onboarding-hint").text("Change anytime in settings")));
            break;
        }
    }

    // A mouse-down on the backdrop drags the window.
    return ui::div()
        .cls("onboarding-backdrop")
        .on("mousedown", ui::window_drag_area(page))
        .child(std::move(card));
}

}  // namespace telmor::pages
