#pragma once

#include <optional>
#include <string>

#include "chat/state/contexts.hpp"
#include "ui/outliving_tasks.hpp"
#include "ui/signal.hpp"

// The state and the submit shared by the sign-in gate and the sign-in page.
namespace telmor::pages::sign_in {

struct SignInForm {
    ui::Signal<std::string> email;     // as typed
    ui::Signal<std::string> password;  // as typed
    ui::Signal<std::string> name;      // as typed
    ui::Signal<bool> registering;
    ui::Signal<bool> loading;
    ui::Signal<std::optional<std::string>> error;
};

// The form's signals, created by the running component in that order.
SignInForm use_sign_in_form(bool registering);

struct SubmitRules {
    bool name_required_to_register = false;  // the gate asks for a name, the page does not
    bool close_overlay_when_stored = false;  // the page closes itself once the key is stored
};

// Starts a sign-in (or a registration) unless one runs or the texts are blank. `loading` is set
// here, before anything is awaited, so a second Enter or click of the same press sends nothing.
// The key's preference save runs on `outliving`: the gate goes away as soon as the key is set,
// and the save must still reach the agent.
void submit(const SignInForm& form, const chat::AppContext& app,
            const ui::OutlivingTasks& outliving, SubmitRules rules);

// Switches between signing in and creating an account; the texts typed stay.
void toggle_mode(const SignInForm& form);

}  // namespace telmor::pages::sign_in
