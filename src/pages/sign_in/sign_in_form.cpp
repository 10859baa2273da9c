/*
 * Holds the sign-in form shared by the gate and the overlay page. use_sign_in_form creates its
 * signals, add_sign_in_form builds inputs bound to them and wires Enter and the button to submit,
 * and toggle_mode flips the mode. submit checks the texts with make_request, marks the form
 * loading, then in a spawned task calls the backend, reads the answer with read_answer and stores
 * the key and name in the AppContext. The preference save then runs on the outliving tasks, and
 * loading is cleared only when an error is shown or that save finishes.
 */
#include "pages/sign_in/sign_in_form.hpp"

#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include "base/white_space.hpp"
#include "components/form/labelled_input.hpp"
#include "pages/sign_in/sign_in_request.hpp"
#include "ui/hooks.hpp"

namespace telmor::pages::sign_in {

SignInForm use_sign_in_form(bool registering) {
    SignInForm form;
    form.email = ui::use_signal(std::string());
    form.password = ui::use_signal(std::string());
    form.name = ui::use_signal(std::string());
    form.registering = ui::use_signal(registering);
    form.loading = ui::use_signal(false);
    form.error = ui::use_signal(std::optional<std::string>());
    return form;
}

void submit(const SignInForm& form, const chat::AppContext& app,
            const ui::OutlivingTasks& outliving, SubmitRules rules) {
    // A submission still in flight makes this a no-op: loading stays true until an error line is
    // set or the preference save ends.
    if (form.loading.peek())
        return;
    const bool registering = form.registering.peek();
    auto request =
        make_request(form.email.peek(), form.password.peek(), form.name.peek(), registering);
    // Blank e-mail or password sends nothing and sets no error line; can_submit applies the same
    // test to keep the button disabled.
    if (!request)
        return;
    // Checked after make_request, so a blank e-mail or password wins over a blank name; the name
    // is trimmed, so "  " counts as missing.
    if (rules.name_required_to_register && registering &&
        trim_white_space(form.name.peek()).empty()) {
        form.error.set("Please enter your name");
        return;
    }
    // Set before spawning and before anything is awaited; the old error line is cleared at the
    // same time.
    form.loading.set(true);
    form.error.set(std::nullopt);
    // Everything is captured by value, since the coroutine runs on after this call returns.
    ui::spawn([client = app.client.peek(), request = std::move(*request), form, app, outliving,
               rules]() -> rt::Task<void> {
        const std::string base_url = co_await client.backend_url();
        // Sign-in and registration are sent without any account key.
        std::optional<std::string> no_token;
        auto outcome =
            co_await client.backend_action(base_url, no_token, request.action, request.params);
        // read_answer turns a transport failure, a refused action or a success without a usable
        // api_key into the error text.
        auto read = read_answer(outcome);
        if (auto* error = std::get_if<std::string>(&read)) {
            form.error.set(std::move(*error));
            form.loading.set(false);
            co_return;
        }
        // Any alternative other than the string is SignedIn, so this get cannot throw.
        const auto account = std::get<SignedIn>(std::move(read));
        app.backend_api_key.set(account.api_key);
        // An empty name is stored as nullopt rather than as an empty string.
        app.backend_user_name.set(account.user_name.empty()
                                      ? std::nullopt
                                      : std::optional<std::string>(account.user_name));
        // The preferences are built now from the account; the inner task captures them and a copy
        // of the client, not the account itself.
        outliving.spawn([client, preferences = stored_preferences(account), form, app,
                         rules]() -> rt::Task<void> {
            // The outcome is not shown: the key already counts for this run of the client.
            (void)co_await client.action("user.preferences.update", preferences);
            // Only the page's rules close the overlay, and only after the save has been awaited,
            // whatever its outcome.
            if (rules.close_overlay_when_stored)
                app.overlay.set(std::nullopt);
            // Reached after the save on every path, so the button stays disabled through the whole
            // sign-in.
            form.loading.set(false);
        });
    });
}

void toggle_mode(const SignInForm& form) {
    form.registering.set(!form.registering.peek());
    // Any error line is dropped along with the mode it came from.
    form.error.set(std::nullopt);
}

void add_sign_in_form(ui::Element& parent, const SignInForm& form, FormPlace place,
                      const chat::AppContext& app, const ui::OutlivingTasks& outliving) {
    using components::labelled_input;
    const bool gate = place == FormPlace::Gate;
    // Read here, unlike submit's peek, because these values decide which elements are built and
    // how they look.
    const bool registering = form.registering.read();
    const bool loading = form.loading.read();
    const auto& texts = texts_for(registering);
    // Each place sets exactly one of the two rules; the other keeps its false default.
    const SubmitRules rules = gate ? SubmitRules{.name_required_to_register = true}
                                   : SubmitRules{.close_overlay_when_stored = true};
    // Captures the form, app and outliving by value, so the handler stays valid after this
    // render's locals are gone.
    const std::function<void()> do_submit = [form, app, outliving, rules] {
        submit(form, app, outliving, rules);
    };
    // On the gate Enter submits from the password only: it is the last input there.
    const auto submit_before_last = gate ? std::function<void()>() : do_submit;
    const auto look = gate ? components::kCardInput : components::kPageInput;
    // A lambda because the name input is placed in one of two spots: before the e-mail on the
    // gate, after the password on the page.
    const auto name = [&] {
        return labelled_input(look,
                              {.type = "text",
                               .placeholder = "Your name",
                               .label = gate ? nullptr : "Name (optional)",
                               .id = gate ? nullptr : "signin-name",
                               .autofocus = gate,
                               .on_enter = submit_before_last},
                              form.name);
    };
    // Built once and moved into exactly one of two places below, chosen by gate.
    auto error = [&]() -> std::optional<ui::Element> {
        const auto& line = form.error.read();
        if (!line)
            return std::nullopt;
        if (gate)
            // Keyed: the line comes and goes above the inputs, which keep their elements (and
            // the focus) instead of each taking over its neighbour's.
            return ui::div().key("error").cls("onboarding-error").text(*line);
        return ui::div().cls("settings-msg error").text(*line);
    }();

    if (gate && error)
        parent.child(std::move(*error));
    // On the gate the name comes first and takes autofocus, so the e-mail takes autofocus only
    // when not registering.
    if (gate && registering)
        parent.child(name());
    parent.child(labelled_input(look,
                                {.type = "email",
                                 .placeholder = kEmailPlaceholder,
                                 .label = gate ? nullptr : "Email",
                                 .id = gate ? nullptr : "signin-email",
                                 .autofocus = gate && !registering,
                                 .on_enter = submit_before_last},
                                form.email));
    parent.child(labelled_input(look,
                                {.type = "password",
                                 .placeholder = texts.password_placeholder,
                                 .label = gate ? nullptr : "Password",
                                 .id = gate ? nullptr : "signin-password",
                                 .on_enter = do_submit},
                                form.password));
    if (!gate && registering)
        parent.child(name());

    auto primary = ui::button()
                       .cls(gate ? "onboarding-primary-btn" : "settings-btn primary")
                       .text(loading ? kBusyLabel : texts.submit_label)
                       .on("click", do_submit);
    // Uses the same blank test as make_request plus loading; submit still rechecks both when
    // clicked or on Enter.
    primary.disabled(!can_submit(loading, form.email.read(), form.password.read()));
    parent.child(
        ui::div().cls(gate ? "onboarding-actions" : "settings-actions").child(std::move(primary)));
    if (!gate && error)
        parent.child(std::move(*error));
    parent.child(
        ui::div()
            .cls("signin-toggle")
            .child(
                ui::button().cls("signin-toggle-btn").text(texts.toggle_label).on("click", [form] {
                    toggle_mode(form);
                })));
}

}  // namespace telmor::pages::sign_in
