#pragma once

#include <cstdint>
#include <span>

namespace telmor::app {

// The application icon as PNG bytes, built into the executable (1024 × 1024, 8-bit RGBA).
std::span<const std::uint8_t> app_icon_png();

}  // namespace telmor::app
