#pragma once

#include <string>
#include <string_view>

namespace telmor::app {

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as written.
std::string percent_decode(std::string_view text);
// Escapes every byte but ASCII letters, digits and "-_.~".
std::string percent_encode(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace telmor::app
