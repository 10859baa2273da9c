#pragma once

#include <string>

#include "ui/element.hpp"

namespace telmor::util {

// One-line views of a loading state and an error state; the message is text, never HTML.
ui::Element loading_view(std::string message);
ui::Element error_view(std::string message);

}  // namespace telmor::util
