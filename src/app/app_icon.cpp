#include "app/app_icon.hpp"

#include <cstddef>

namespace telmor::app {

// Defined in the source generated from assets/icons/app.png.
extern const std::uint8_t app_icon_png_bytes[];
extern const std::size_t app_icon_png_size;

std::span<const std::uint8_t> app_icon_png() {
    return {app_icon_png_bytes, app_icon_png_size};
}

}  // namespace telmor::app
