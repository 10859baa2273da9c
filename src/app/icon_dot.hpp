#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace telmor::app {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The dot's colour tells release channels apart at a glance: nightly wins over stable.
Rgb channel_colour(std::string_view version_text);

// Paints a filled, anti-aliased dot near the top-right corner of an RGBA image (rows top to
// bottom, 4 bytes a pixel, no padding). `rgba` must hold width × height × 4 bytes.
void draw_channel_dot(std::span<std::uint8_t> rgba, int width, int height, Rgb colour);

}  // namespace telmor::app
