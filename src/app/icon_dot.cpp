/*
 * Picks a colour from the version text and paints it as a dot on an icon's pixels; the dot's size
 * and place scale with the smaller image side.
 */
#include "app/icon_dot.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace telmor::app {

Rgb channel_colour(std::string_view version_text) {
    // Checked first, so text naming both channels gets the nightly colour; text naming neither
    // gets the last colour.
    if (version_text.find("nightly") != std::string_view::npos)
        return {245, 158, 11};
    if (version_text.find("stable") != std::string_view::npos)
        return {16, 185, 129};
    return {59, 130, 246};
}

void draw_channel_dot(std::span<std::uint8_t> rgba, int width, int height, Rgb colour) {
    assert(rgba.size() >= static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (width <= 0 || height <= 0)
        return;
    // For 1024×1024: radius int(71.68) = 71, margin int(177.5) = 177, centre (776, 248).
    const int radius = static_cast<int>(std::min(width, height) * 0.07);
    const int margin = static_cast<int>(radius * 2.5);
    const int cx = width - margin - radius;
    const int cy = margin + radius;
    const std::uint8_t channel[3] = {colour.r, colour.g, colour.b};

    // The box reaches one pixel past the circle on each side to cover the rim, and is clamped to
    // the image.
    for (int y = std::max(margin - 1, 0); y <= std::min(height - 1, margin + 2 * radius + 1); ++y) {
        for (int x = std::max(cx - radius - 1, 0); x <= std::min(width - 1, cx + radius + 1); ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            const double d = std::sqrt(dy * dy + dx * dx);
            auto* px = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                              static_cast<size_t>(x)) *
                             4];
            if (d <= radius) {
                px[0] = channel[0];
                px[1] = channel[1];
                px[2] = channel[2];
                px[3] = 255;
            } else if (d <= radius + 1) {
                // One-pixel rim blended by coverage, so the edge is smooth at any size.
                const unsigned a = std::min(static_cast<unsigned>((radius + 1 - d) * 255.0), 255u);
                for (int c = 0; c < 3; ++c) {
                    px[c] = static_cast<std::uint8_t>((channel[c] * a + px[c] * (255 - a)) / 255);
                }
                // Alpha never drops, so the rim cannot punch a hole into an opaque background.
                px[3] = static_cast<std::uint8_t>(std::max<unsigned>(px[3], a));
            }
        }
    }
}

}  // namespace telmor::app
