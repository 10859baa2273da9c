#include "pages/sign_in/auth_gate.hpp"

#include "pages/sign_in/sign_in_form.hpp"
#include "pages/sign_in/sign_in_request.hpp"
#include "ui/event.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"
#include "ui/window_drag.hpp"

namespace telmor::pages {

ui::Element AuthGate() {
    using namespace sign_in;
    const auto app = ui::use_context<chat::AppContext>();
    const auto outliving = ui::use_context<ui::OutlivingTasks>();
    const auto form = use_sign_in_form(true);
    auto page = ui::use_page();

    const bool registering = form.registering.read();
    const bool loading = form.loading.read();
    const auto& texts = texts_for(registering);
    const auto do_submit = [form, app, outliving] {
        submit(form, app, outliving, SubmitRules{.name_required_to_register = true});
    };

    auto card = ui::div()
                    .cls("onboarding-card")
                    .child(ui::h1().cls("onboarding-title").text(texts.gate_title))
                    .child(ui::p().cls("onboarding-subtitle").text(texts.gate_subtitle));
    if (const auto& error = form.error.read())
        // Keyed: the line comes and goes above the inputs, which keep their elements (and the
        // focus) instead of each taking over its neighbour's.
        card.child(ui::div().key("error").cls("onboarding-error").text(*error));
    if (registering) {
        card.child(
            ui::div()
                .cls("onboarding-field")
                .child(ui::input()
                           .attr("type", "text")
                           .cls("onboarding-input")
                           .attr("placeholder", "Your name")
                           .attr("autofocus", "")
                           .value(form.name.read())
                           .on("input", [form](ui::Event& e) { form.name.set(e.value()); })));
    }
    auto email = ui::input()
                     .attr("type", "email")
                     .cls("onboarding-input")
                     .attr("placeholder", kEmailPlaceholder)
                     .value(form.email.read())
                     .on("input", [form](ui::Event& e) { form.email.set(e.value()); });
    if (!registering)
        email.attr("autofocus", "");
    card.child(ui::div().cls("onboarding-field").child(std::move(email)));
    card.child(ui::div()
                   .cls("onboarding-field")
                   .child(ui::input()
                              .attr("type", "password")
                              .cls("onboarding-input")
                              .attr("placeholder", texts.password_placeholder)
                              .value(form.password.read())
                              .on("input", [form](ui::Event& e) { form.password.set(e.value()); })
                              .on("keydown", [do_submit](ui::Event& e) {
                                  if (e.key() == "Enter")
                                      do_submit();
                              })));
    auto primary = ui::button()
                       .cls("onboarding-primary-btn")
                       .text(loading ? kBusyLabel : texts.submit_label)
                       .on("click", do_submit);
    if (!can_submit(loading, form.email.read(), form.password.read()))
        primary.attr("disabled", "");
    card.child(ui::div().cls("onboarding-actions").child(std::move(primary)));
    card.child(
        ui::div()
            .cls("signin-toggle")
            .child(
                ui::button().cls("signin-toggle-btn").text(texts.toggle_label).on("click", [form] {
                    toggle_mode(form);
                })));

    return ui::div()
        .cls("onboarding-backdrop")
        .on("mousedown", ui::window_drag_area(page))
        .child(std::move(card));
}

}  // namespace telmor::pages
