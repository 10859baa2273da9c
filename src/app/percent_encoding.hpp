#pragma once

#include "base/utf8.hpp"

#include <string>
#include <string_view>

namespace telmor::app {

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as written.
std::string percent_decode(std::string_view text);
// Escapes every byte but ASCII letters, digits and "-_.~".
std::string percent_encode(std::string_view text);
using ::telmor::is_valid_utf8;

}  // namespace telmor::app
