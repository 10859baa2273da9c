/*
 * Builds the sign-in and onboarding cards. Both share one backdrop that starts a window drag on
 * mouse down, with a title element and a subtitle line inside the card. The page handle is
 * captured by value when the card is built, so the handler still works after gate_card returns.
 */
#include "components/layout/gates_stand_in.hpp"

#include <utility>

#include "ui/page.hpp"

namespace telmor::components {
namespace {

ui::Element gate_card(ui::Element title, const char* subtitle) {
    auto page = ui::use_page();
    return ui::div()
        .cls("onboarding-backdrop")
        .on("mousedown", [page] { page.start_window_drag(); })
        .child(ui::div()
                   .cls("onboarding-card")
                   .child(std::move(title))
                   .child(ui::p().cls("onboarding-subtitle").text(subtitle)));
}

}  // namespace

ui::Element AuthGate() {
    return gate_card(ui::h1().cls("onboarding-title").text("Create your account"),
                     "Set up your account to enable sync, remote nodes, and cross-device access.");
}

ui::Element OnboardingGate() {
    return gate_card(ui::h2().cls("onboarding-title").text("What's your name?"),
                     "We'll use this to personalize your workspace.");
}

}  // namespace telmor::components
