/*
 * Builds the shared loading and error views: one classed div holding the message as text.
 */
#include "ui/views/status.hpp"

namespace telmor::ui {

Element loading_view(std::string message) {
    return div().cls("text-centered-muted").text(std::move(message));
}

Element error_view(std::string message) {
    return div().cls("error-banner").text(std::move(message));
}

}  // namespace telmor::ui
