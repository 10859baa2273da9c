#pragma once

#include <functional>
#include <string>

#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::components {

// The classes of an input and of the field that holds it.
struct InputLook {
    const char* field_class;
    const char* input_class;
};
// On the full-window cards (the sign-in and onboarding gates).
inline constexpr InputLook kCardInput{"onboarding-field", "onboarding-input"};
// On the overlay pages (settings, sign-in).
inline constexpr InputLook kPageInput{"settings-field", "settings-input"};

struct InputSpec {
    const char* type = "text";
    const char* placeholder = "";
    // Shown before the input and tied to it by `id`; none: the input has no label (and no id).
    const char* label = nullptr;
    const char* id = nullptr;
    // The field's key among its siblings; none: unkeyed.
    const char* key = nullptr;
    bool autofocus = false;
    // Called on Enter in the input; none: Enter does nothing of its own.
    std::function<void()> on_enter = nullptr;
};

// A text input that shows `text` and writes every change back to it, in its field with its
// label when it has one.
ui::Element labelled_input(InputLook look, const InputSpec& spec, ui::Signal<std::string> text);

}  // namespace telmor::components
