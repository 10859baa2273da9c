/*
 * Plain helpers behind the sign-in form: the mode's fixed texts, the submit-enabled test, the
 * backend action built from the typed texts, the reading of the backend's answer into an account
 * or an error line, and the preferences to save. None of them reads or writes any signal.
 */
#include "pages/sign_in/sign_in_request.hpp"

#include "base/white_space.hpp"

namespace telmor::pages::sign_in {

const ModeTexts& texts_for(bool registering) {
    // Function-local statics built once; the returned reference stays valid for the whole program.
    // The initialisers follow ModeTexts' field order.
    static const ModeTexts sign_in{
        "Sign In",
        "Sign in to your account.",
        "Welcome back",
        "Sign in to continue.",
        "Your password",
        "Sign In",
        "No account? Register",
    };
    static const ModeTexts create_account{
        "Create Account",
        "Create an account to enable cloud sync, remote nodes, and cross-device access.",
        "Create your account",
        "Set up your account to enable sync, remote nodes, and cross-device access.",
        "At least 8 characters",
        "Create Account",
        "Already have an account? Sign in",
    };
    return registering ? create_account : sign_in;
}

bool can_submit(bool loading, std::string_view email, std::string_view password) {
    return !loading && !trim_white_space(email).empty() && !trim_white_space(password).empty();
}

std::optional<Request> make_request(std::string_view email, std::string_view password,
                                    std::string_view name, bool registering) {
    // The password is trimmed as well, so spaces typed around it are never sent; for example " a@b
    // " is sent as "a@b".
    if (trim_white_space(email).empty() || trim_white_space(password).empty())
        return std::nullopt;
    Json params = Json::object();
    params["email"] = std::string(trim_white_space(email));
    params["password"] = std::string(trim_white_space(password));
    // A blank name is left out rather than sent as an empty string, and a login never sends one.
    if (registering && !trim_white_space(name).empty())
        params["name"] = std::string(trim_white_space(name));
    return Request{registering ? "users.register" : "users.login", std::move(params)};
}

std::variant<SignedIn, std::string> read_answer(const api::Result<api::ActionResponse>& outcome) {
    if (!outcome)
        return "Connection error: " + outcome.error();
    const auto& answer = outcome.value();
    // The backend's own error text is shown when it gives one.
    if (!answer.success)
        return answer.error.value_or("Authentication failed");
    const Json* data = answer.data ? &*answer.data : nullptr;
    if (data == nullptr || !data->is_object())
        return std::string("Authentication failed");
    const auto key = data->find("api_key");
    // The key must be a non-empty string: {"api_key": 42} or {"api_key": ""} both fail.
    if (key == data->end() || !key->is_string() || key->get_ref<const std::string&>().empty())
        return std::string("Authentication failed");
    SignedIn account{key->get<std::string>(), ""};
    const auto name = data->find("name");
    const auto email = data->find("email");
    // The name falls back to the e-mail, then to an empty string; a name that is not a string is
    // skipped in favour of the e-mail.
    if (name != data->end() && name->is_string())
        account.user_name = name->get<std::string>();
    else if (email != data->end() && email->is_string())
        account.user_name = email->get<std::string>();
    return account;
}

Json stored_preferences(const SignedIn& account) {
    return Json{{"backend_api_key", account.api_key}, {"backend_user_name", account.user_name}};
}

}  // namespace telmor::pages::sign_in
