#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api/types.hpp"
#include "base/json.hpp"

// What the sign-in page and the sign-in gate send to the account backend and make of its
// answer, as plain values.
namespace telmor::pages::sign_in {

// The texts that follow the mode (sign in or create an account).
struct ModeTexts {
    const char* page_title;
    const char* page_description;
    const char* gate_title;
    const char* gate_subtitle;
    const char* password_placeholder;
    const char* submit_label;
    const char* toggle_label;
};
const ModeTexts& texts_for(bool registering);
inline constexpr const char* kBusyLabel = "Please wait...";
inline constexpr const char* kEmailPlaceholder = "you@example.com";

struct Request {
    std::string action;  // "users.register" or "users.login"
    Json params;
};

// The submit button is enabled only when nothing runs and both e-mail and password hold more
// than white space.
bool can_submit(bool loading, std::string_view email, std::string_view password);

// The account-backend action for the typed texts (sent trimmed; the name only when registering
// and not blank). None when the e-mail or the password is blank.
std::optional<Request> make_request(std::string_view email, std::string_view password,
                                    std::string_view name, bool registering);

struct SignedIn {
    std::string api_key;
    std::string user_name;  // may be empty
    friend bool operator==(const SignedIn&, const SignedIn&) = default;
};

// The answer read: signed in, or the text of the error line. A success without a usable key is
// a failed sign-in too ("Authentication failed"): the user must learn why nothing happened.
std::variant<SignedIn, std::string> read_answer(const api::Result<api::ActionResponse>& outcome);

// The stored preferences of a signed-in account (the user name as a string even when empty).
Json stored_preferences(const SignedIn& account);

}  // namespace telmor::pages::sign_in
