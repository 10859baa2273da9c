/*
 * Builds the full-window onboarding card: a title and subtitle chosen by the form's mode, above
 * the shared sign-in form in its gate layout, on a backdrop where a mouse press starts a window
 * drag. The texts are read through the registering signal, so they follow each mode toggle.
 */
#include "pages/sign_in/auth_gate.hpp"

#include "pages/sign_in/sign_in_form.hpp"
#include "pages/sign_in/sign_in_request.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"
#include "ui/window_drag.hpp"

namespace telmor::pages {

ui::Element AuthGate() {
    using namespace sign_in;
    const auto app = ui::use_context<chat::AppContext>();
    const auto outliving = ui::use_context<ui::OutlivingTasks>();
    const auto form = use_sign_in_form(true);
    auto page = ui::use_page();

    const auto& texts = texts_for(form.registering.read());
    auto card = ui::div()
                    .cls("onboarding-card")
                    .child(ui::h1().cls("onboarding-title").text(texts.gate_title))
                    .child(ui::p().cls("onboarding-subtitle").text(texts.gate_subtitle));
    add_sign_in_form(card, form, FormPlace::Gate, app, outliving);

    return ui::div()
        .cls("onboarding-backdrop")
        .on("mousedown", ui::window_drag_area(page))
        .child(std::move(card));
}

}  // namespace telmor::pages
