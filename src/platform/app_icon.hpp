#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/png.hpp"

namespace telmor::platform {

// Decodes the icon, lets `paint` draw on its RGBA pixels (width, height) and makes the result
// the icon of every window. Throws std::runtime_error ("failed to decode icon.png: ...",
// "failed to encode icon: ..."); an icon the desktop cannot load is skipped silently.
// The icon at `size` × `size` pixels, with `paint` having drawn on its RGBA pixels (width,
// height): no larger than a window shows it, and never encoded again. Throws
// std::runtime_error ("failed to decode icon.png: ...").
RgbaImage painted_icon(std::span<const std::uint8_t> png, int size,
                       const std::function<void(std::span<std::uint8_t>, int, int)>& paint);

void install_app_icon(std::span<const std::uint8_t> png,
                      const std::function<void(std::span<std::uint8_t>, int, int)>& paint);

}  // namespace telmor::platform
