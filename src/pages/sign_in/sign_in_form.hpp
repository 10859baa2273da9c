#pragma once

#include <optional>
#include <string>

#include "chat/state/contexts.hpp"
#include "ui/element.hpp"
#include "ui/outliving_tasks.hpp"
#include "ui/signal.hpp"

// The form the sign-in gate and the sign-in page share: its state, its elements and its submit.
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

// Where the form stands, which sets its look and its rules.
enum class FormPlace {
    // The gate's full-window card: the error line above the inputs, then the name (when
    // registering, and required), e-mail and password with placeholders only; Enter in the
    // password submits.
    Gate,
    // The overlay page: labelled e-mail, password and name (when registering, optional); Enter in
    // any of them submits; the error line under the button; the page closes once the key is
    // stored.
    Page,
};

// Adds the form's inputs, submit button, error line and mode toggle to `parent`, reading the
// form's signals.
void add_sign_in_form(ui::Element& parent, const SignInForm& form, FormPlace place,
                      const chat::AppContext& app, const ui::OutlivingTasks& outliving);

}  // namespace telmor::pages::sign_in
