#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace telmor::platform {

// 8-bit RGBA pixels, rows top to bottom, 4 bytes a pixel, no padding between rows.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct PngError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Any image GdkPixbuf reads (PNG above all), converted to RGBA. Throws PngError.
RgbaImage decode_png(std::span<const std::uint8_t> bytes);
// The same, scaled while it is read to `width` × `height`.
RgbaImage decode_png(std::span<const std::uint8_t> bytes, int width, int height);
// Throws PngError.
std::vector<std::uint8_t> encode_png(const RgbaImage& image);

}  // namespace telmor::platform
