/*
 * Builds the loading and error views as a single div, each with its own style class and the
 * message set as text.
 */
#include "util/views.hpp"

namespace telmor::util {

ui::Element loading_view(std::string message) {
    return ui::div().cls("text-centered-muted").text(std::move(message));
}

ui::Element error_view(std::string message) {
    return ui::div().cls("error-banner").text(std::move(message));
}

}  // namespace telmor::util
