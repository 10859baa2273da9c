/*
 * Builds the overlay sign-in page: a header with the mode's title and a close button, and one
 * settings section holding the mode's description above the shared form in its page layout. Both
 * the close button and a completed sign-in clear app.overlay, which closes the page.
 */
#include "pages/sign_in/sign_in_page.hpp"

#include "pages/sign_in/sign_in_form.hpp"
#include "pages/sign_in/sign_in_request.hpp"
#include "ui/hooks.hpp"

namespace telmor::pages {

ui::Element SignInPage() {
    using namespace sign_in;
    const auto app = ui::use_context<chat::AppContext>();
    const auto outliving = ui::use_context<ui::OutlivingTasks>();
    const auto form = use_sign_in_form(false);

    const auto& texts = texts_for(form.registering.read());
    auto section = ui::div().cls("settings-section");
    section.child(ui::p().cls("settings-desc").text(texts.page_description));
    add_sign_in_form(section, form, FormPlace::Page, app, outliving);

    return ui::div()
        .cls("settings-page")
        .child(ui::div()
                   .cls("settings-header")
                   .child(ui::h2().text(texts.page_title))
                   .child(ui::button()
                              .cls("settings-close-btn")
                              .text("\u2715")
                              .on("click", [app] { app.overlay.set(std::nullopt); })))
        .child(ui::div().cls("settings-sections").child(std::move(section)));
}

}  // namespace telmor::pages
