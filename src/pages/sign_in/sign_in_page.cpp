#include "pages/sign_in/sign_in_page.hpp"

#include "pages/sign_in/sign_in_form.hpp"
#include "pages/sign_in/sign_in_request.hpp"
#include "ui/event.hpp"
#include "ui/hooks.hpp"

namespace telmor::pages {
namespace {

ui::Element field(const char* id, const char* label, const char* type, const char* placeholder,
                  ui::Signal<std::string> text, const std::function<void()>& on_enter) {
    return ui::div()
        .cls("settings-field")
        .child(ui::label().attr("for", id).text(label))
        .child(ui::input()
                   .attr("id", id)
                   .attr("type", type)
                   .cls("settings-input")
                   .attr("placeholder", placeholder)
                   .value(text.read())
                   .on("input", [text](ui::Event& e) { text.set(e.value()); })
                   .on("keydown", [on_enter](ui::Event& e) {
                       if (e.key() == "Enter")
                           on_enter();
                   }));
}

}  // namespace

ui::Element SignInPage() {
    using namespace sign_in;
    const auto app = ui::use_context<chat::AppContext>();
    const auto outliving = ui::use_context<ui::OutlivingTasks>();
    const auto form = use_sign_in_form(false);

    const bool registering = form.registering.read();
    const bool loading = form.loading.read();
    const auto& texts = texts_for(registering);
    const std::function<void()> do_submit = [form, app, outliving] {
        submit(form, app, outliving, SubmitRules{.close_overlay_when_stored = true});
    };

    auto section = ui::div().cls("settings-section");
    section.child(ui::p().cls("settings-desc").text(texts.page_description));
    section.child(
        field("signin-email", "Email", "email", kEmailPlaceholder, form.email, do_submit));
    section.child(field("signin-password", "Password", "password", texts.password_placeholder,
                        form.password, do_submit));
    if (registering) {
        section.child(
            field("signin-name", "Name (optional)", "text", "Your name", form.name, do_submit));
    }
    auto primary = ui::button()
                       .cls("settings-btn primary")
                       .text(loading ? kBusyLabel : texts.submit_label)
                       .on("click", do_submit);
    if (!can_submit(loading, form.email.read(), form.password.read()))
        primary.attr("disabled", "");
    section.child(ui::div().cls("settings-actions").child(std::move(primary)));
    if (const auto& error = form.error.read())
        section.child(ui::div().cls("settings-msg error").text(*error));
    section.child(
        ui::div()
            .cls("signin-toggle")
            .child(
                ui::button().cls("signin-toggle-btn").text(texts.toggle_label).on("click", [form] {
                    toggle_mode(form);
                })));

    return ui::div()
        .cls("settings-page")
        .child(ui::div()
                   .cls("settings-header")
                   .child(ui::h2().text(texts.page_title))
                   .child(ui::button()
                              .cls("settings-close-btn")
                              .text("\u2715")
                              .on("click", [app] { app.overlay.set(std::nullopt); })))
        .child(ui::div().cls("settings-sections").child(std::move(section)));
}

}  // namespace telmor::pages
