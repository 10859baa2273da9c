#pragma once

#include <string>

#include "ui/element.hpp"

namespace telmor::ui {

// One-line views of a loading state and an error state in the page's own classes; the message is
// text, never HTML.
Element loading_view(std::string message);
Element error_view(std::string message);

}  // namespace telmor::ui
