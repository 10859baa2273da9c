#pragma once

#include <string_view>

namespace telmor {

// Whether `part` occurs in `text`, ASCII letters compared without their case (other bytes as
// they are): for names and markup that only ever differ in ASCII case.
bool contains_ignoring_case(std::string_view text, std::string_view part) noexcept;

}  // namespace telmor
