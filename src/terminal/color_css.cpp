/*
 * Turns an emulator colour into a CSS hex string. Default colours give nothing and RGB colours
 * pass through. Indexed colours go through indexed_rgb: a fixed table for 0–15, a colour cube for
 * 16–231 and a grey ramp above. The array overload does the work and the string overload wraps it.
 */
#include "terminal/color_css.hpp"

#include <cstdint>

namespace telmor::terminal {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb palette[16] = {
    {0x28, 0x2a, 0x36}, {0xff, 0x55, 0x55}, {0x50, 0xfa, 0x7b}, {0xf1, 0xfa, 0x8c},
    {0xbd, 0x93, 0xf9}, {0xff, 0x79, 0xc6}, {0x8b, 0xe9, 0xfd}, {0xf8, 0xf8, 0xf2},
    {0x62, 0x72, 0xa4}, {0xff, 0x6e, 0x6e}, {0x69, 0xff, 0x94}, {0xff, 0xff, 0xa5},
    {0xd6, 0xac, 0xff}, {0xff, 0x92, 0xdf}, {0xa4, 0xff, 0xff}, {0xff, 0xff, 0xff},
};

Rgb indexed_rgb(std::uint8_t index) {
    if (index < 16)
        return palette[index];
    if (index < 232) {
        // 6 × 6 × 6 cube in even steps of 51.
        int n = index - 16;
        return {static_cast<std::uint8_t>(51 * (n / 36)),
                static_cast<std::uint8_t>(51 * (n / 6 % 6)),
                static_cast<std::uint8_t>(51 * (n % 6))};
    }
    // 24 greys in steps of 10: 232 gives 8, 255 gives 238.
    auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
}

void put_hex(std::uint8_t value, char* out) {
    static constexpr char digits[] = "0123456789abcdef";
    out[0] = digits[value >> 4];
    out[1] = digits[value & 0x0f];
}

}  // namespace

bool color_to_css(Color color, std::array<char, 7>& out) {
    Rgb rgb{};
    switch (color.kind) {
        case Color::Kind::Default:
            return false;
        case Color::Kind::Indexed:
            rgb = indexed_rgb(color.index);
            break;
        case Color::Kind::Rgb:
            rgb = {color.red, color.green, color.blue};
            break;
    }
    // Exactly seven characters with no terminating NUL, so the array has no room to spare.
    out[0] = '#';
    put_hex(rgb.r, &out[1]);
    put_hex(rgb.g, &out[3]);
    put_hex(rgb.b, &out[5]);
    return true;
}

std::optional<std::string> color_to_css(Color color) {
    std::array<char, 7> css{};
    if (!color_to_css(color, css))
        return std::nullopt;
    return std::string(css.data(), css.size());
}

}  // namespace telmor::terminal
