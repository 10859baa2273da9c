#include "pages/sign_in/sign_in_form.hpp"

#include <utility>
#include <variant>

#include "base/white_space.hpp"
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
    if (form.loading.peek())
        return;
    const bool registering = form.registering.peek();
    auto request =
        make_request(form.email.peek(), form.password.peek(), form.name.peek(), registering);
    if (!request)
        return;
    if (rules.name_required_to_register && registering &&
        trim_white_space(form.name.peek()).empty()) {
        form.error.set("Please enter your name");
        return;
    }
    form.loading.set(true);
    form.error.set(std::nullopt);
    ui::spawn([client = app.client.peek(), request = std::move(*request), form, app, outliving,
               rules]() -> rt::Task<void> {
        const std::string base_url = co_await client.backend_url();
        std::optional<std::string> no_token;
        auto outcome =
            co_await client.backend_action(base_url, no_token, request.action, request.params);
        auto read = read_answer(outcome);
        if (auto* error = std::get_if<std::string>(&read)) {
            form.error.set(std::move(*error));
            form.loading.set(false);
            co_return;
        }
        const auto account = std::get<SignedIn>(std::move(read));
        app.backend_api_key.set(account.api_key);
        app.backend_user_name.set(account.user_name.empty()
                                      ? std::nullopt
                                      : std::optional<std::string>(account.user_name));
        outliving.spawn([client, preferences = stored_preferences(account), form, app,
                         rules]() -> rt::Task<void> {
            // The outcome is not shown: the key already counts for this run of the client.
            (void)co_await client.action("user.preferences.update", preferences);
            if (rules.close_overlay_when_stored)
                app.overlay.set(std::nullopt);
            form.loading.set(false);
        });
    });
}

void toggle_mode(const SignInForm& form) {
    form.registering.set(!form.registering.peek());
    form.error.set(std::nullopt);
}

}  // namespace telmor::pages::sign_in
