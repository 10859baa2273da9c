/*
 * Tests channel_colour, which picks the dot colour from the version text, and draw_channel_dot,
 * which paints a filled circle with a blended rim near the top-right corner of an RGBA image. Each
 * test fills an Image with a known background, paints it, then checks chosen pixels and that
 * everything outside the circle's bounding box is unchanged. The expected centres follow x = width
 * − margin − radius and y = margin + radius, with both radius and margin taken from the shorter
 * side.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/icon_dot.hpp"

namespace telmor::app {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Minimal RGBA buffer in the layout draw_channel_dot works on: width × height pixels of four bytes
// each, row-major.
struct Image {
    Image(int w, int h, Pixel fill)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            for (size_t c = 0; c < 4; ++c)
                pixels[i + c] = fill[c];
        }
    }
    Pixel at(int x, int y) const {
        const auto* p =
            &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                    4];
        return {p[0], p[1], p[2], p[3]};
    }
    void paint(Rgb colour) { draw_channel_dot(pixels, width, height, colour); }

    int width;
    int height;
    std::vector<std::uint8_t> pixels;
};

constexpr Rgb nightly{245, 158, 11};
constexpr Pixel background{10, 20, 30, 100};

TEST(ChannelColour, ChosenByVersionText) {
    struct Case {
        const char* version;
        Rgb colour;
    };
    // Any "nightly" in the text wins, even after "stable". The match is case-sensitive, so
    // "Nightly" falls to the default blue, as does an empty version.
    const Case cases[] = {
        {"0.1.0-nightly.abc1234", nightly},     {"1.2.3-stable.abc1234", {16, 185, 129}},
        {"1.0.0-nightly-stable", nightly},      {"1.0.0-stable-nightly", nightly},
        {"1.0.0-beta.abc1234", {59, 130, 246}}, {"", {59, 130, 246}},
        {"1.0.0-Nightly.abc", {59, 130, 246}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channel_colour(c.version), c.colour) << c.version;
}

struct PixelCase {
    int x;
    int y;
    Pixel expected;
};

void expect_pixels(const Image& image, std::initializer_list<PixelCase> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(image.at(c.x, c.y), c.expected) << "pixel (" << c.x << ", " << c.y << ")";
    }
}

// Every pixel outside the box [x0, x1] × [y0, y1] must keep the background.
void expect_untouched_outside(const Image& image, int x0, int x1, int y0, int y1) {
    int changed = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                continue;
            if (image.at(x, y) != background)
                ++changed;
        }
    }
    EXPECT_EQ(changed, 0);
}

TEST(ChannelDot, FullSizeIcon) {
    Image image(1024, 1024, background);
    // The expected rim pixels fit a = 255 × (radius + 1 − d) rounded down, e.g. 255 × (72 − 71.42)
    // ≈ 147. Colour then blends as (c × a + bg × (255 − a)) / 255 rounded down, with alpha the
    // larger of a and the background's: red (245 × 147 + 10 × 108) / 255 = 145, and alpha 147
    // beats 100.
    image.paint(nightly);
    // Radius 71, margin 177, centre (776, 248).
    expect_pixels(image, {
                             {776, 248, {245, 158, 11, 255}},
                             {847, 248, {245, 158, 11, 255}},  // d = 71: inside
                             {776, 177, {245, 158, 11, 255}},
                             {776, 176, background},  // d = 72: the rim's outer edge, a = 0
                             {848, 248, background},
                             {826, 299, {145, 99, 19, 147}},  // d ≈ 71.42: blended rim
                             {704, 176, background},
                         });
    // The box is the centre ± (radius + 1): 776 ± 72 across and 248 ± 72 down.
    expect_untouched_outside(image, 704, 848, 176, 320);
}

TEST(ChannelDot, RimKeepsAStrongerAlpha) {
    // Over opaque black the blended red is 245 × 147 / 255 = 141, and alpha stays at the
    // background's 255, which exceeds 147.
    Image image(1024, 1024, {0, 0, 0, 255});
    image.paint(nightly);
    // a = 147 at d ≈ 71.42: colour blended towards black, alpha stays 255.
    EXPECT_EQ(image.at(826, 299), (Pixel{141, 91, 6, 255}));
}

TEST(ChannelDot, SmallImage) {
    Image image(100, 60, background);
    // Here d = √18 ≈ 4.24 gives a = 255 × (5 − 4.24) ≈ 193, and red (245 × 193 + 10 × 62) / 255 =
    // 187.
    image.paint(nightly);
    // Radius 4 (from the height), margin 10, centre (86, 14).
    expect_pixels(image, {
                             {86, 14, {245, 158, 11, 255}},
                             {90, 14, {245, 158, 11, 255}},
                             {91, 14, background},
                             {89, 17, {187, 124, 15, 193}},  // d ≈ 4.24: a = 193
                         });
    expect_untouched_outside(image, 81, 91, 9, 19);
}

TEST(ChannelDot, RadiusFollowsTheShorterSide) {
    Image image(60, 100, background);
    image.paint(nightly);
    // Radius 4 from the width (the height would give 7), margin 10, centre (46, 14).
    expect_pixels(
        image,
        {{46, 14, {245, 158, 11, 255}}, {50, 14, {245, 158, 11, 255}}, {51, 14, background}});
    expect_untouched_outside(image, 41, 51, 9, 19);

    // Height 600 is the shorter side, so radius and margin shrink to 42 and 105, putting the
    // centre at 1024 − 105 − 42 = 877.
    Image wide(1024, 600, background);
    wide.paint(nightly);
    // Radius 42 (not 71), margin 105, centre (877, 147).
    expect_pixels(
        wide,
        {{877, 147, {245, 158, 11, 255}}, {919, 147, {245, 158, 11, 255}}, {920, 147, background}});
    expect_untouched_outside(wide, 834, 920, 104, 190);
}

TEST(ChannelDot, TinyImages) {
    // Radius 0: the only pixels visited lie on the rim's outer edge, so nothing changes.
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {20, 10}, {14, 14}}) {
        Image image(w, h, background);
        image.paint(nightly);
        expect_untouched_outside(image, -1, -1, -1, -1);
    }
    // Fifteen pixels is the smallest size here with a non-zero radius; (10, 3) lies two pixels
    // from the centre, exactly radius + 1, so a = 0.
    Image fifteen(15, 15, background);
    fifteen.paint(nightly);
    // Radius 1, margin 2, centre (12, 3).
    EXPECT_EQ(fifteen.at(12, 3), (Pixel{245, 158, 11, 255}));
    EXPECT_EQ(fifteen.at(10, 3), background);
}

}  // namespace
}  // namespace telmor::app
