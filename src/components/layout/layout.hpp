#pragma once

#include "ui/element.hpp"

namespace telmor::components {

// The two gates the layout shows in place of the shell; the application wires in the real views.
struct LayoutGates {
    ui::Element (*sign_in)();     // while no account key is stored
    ui::Element (*onboarding)();  // while onboarding is not completed
    friend bool operator==(const LayoutGates&, const LayoutGates&) = default;
};

// The main layout around the routed pages: owns the window's shared state, and shows the
// "Starting..." card, the sign-in gate, the onboarding gate or the shell. Work that views hand
// over to outlive themselves (ui::OutlivingTasks) belongs to it.
ui::Element Layout(const LayoutGates& gates);

}  // namespace telmor::components
