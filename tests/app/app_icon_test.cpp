/*
 * Tests the application icon path. The embedded PNG is decoded into an RGBA image and the channel
 * dot is painted into its pixels; the result is then encoded again, painted at a requested size,
 * or installed as the default icon of every GTK window. Painting is a callback that receives the
 * pixel span and its size, so each test can record the size it was called with. A decode failure
 * surfaces as PngError from the PNG functions and as a runtime_error from the icon functions.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "app/app_icon.hpp"
#include "app/icon_dot.hpp"
#include "platform/app_icon.hpp"
#include "platform/png.hpp"

namespace telmor {
namespace {

// Pixels are four bytes each in row-major order; the size_t casts keep y * width * 4 from
// overflowing int on large images.
std::array<std::uint8_t, 4> pixel_at(const platform::RgbaImage& image, int x, int y) {
    const auto* p = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                   static_cast<size_t>(x)) *
                                  4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(AppIcon, EmbeddedIconIsA1024SquareRgbaPng) {
    auto image = platform::decode_png(app::app_icon_png());
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 1024);
    EXPECT_EQ(image.pixels.size(), 1024u * 1024u * 4u);
}

TEST(AppIcon, DotSurvivesEncodeAndDecode) {
    auto image = platform::decode_png(app::app_icon_png());
    const auto before = image.pixels;
    app::draw_channel_dot(image.pixels, image.width, image.height, {245, 158, 11});
    auto again = platform::decode_png(platform::encode_png(image));
    ASSERT_EQ(again.width, 1024);
    ASSERT_EQ(again.height, 1024);
    // PNG is lossless: every pixel comes back exactly as drawn.
    EXPECT_EQ(again.pixels, image.pixels);
    EXPECT_EQ(pixel_at(again, 776, 248), (std::array<std::uint8_t, 4>{245, 158, 11, 255}));
    EXPECT_NE(again.pixels, before);
}

TEST(AppIcon, TheWindowsIconIsReadAtItsOwnSizeAndPainted) {
    int painted_width = 0;
    const auto icon = platform::painted_icon(
        app::app_icon_png(), 128, [&](std::span<std::uint8_t> pixels, int w, int h) {
            painted_width = w;
            app::draw_channel_dot(pixels, w, h, {245, 158, 11});
        });
    // The painter is handed the 128-pixel image, not the 1024-pixel one, so the dot lands at 776 /
    // 8 = 97, 248 / 8 = 31.
    EXPECT_EQ(painted_width, 128);
    ASSERT_EQ(icon.width, 128);
    ASSERT_EQ(icon.height, 128);
    ASSERT_EQ(icon.pixels.size(), 128u * 128u * 4u);
    // The dot sits where it sits on the large picture, scaled.
    EXPECT_EQ(pixel_at(icon, 776 / 8, 248 / 8), (std::array<std::uint8_t, 4>{245, 158, 11, 255}));
    const std::vector<std::uint8_t> garbage = {'n', 'o', 'p', 'e'};
    EXPECT_THROW(platform::painted_icon(garbage, 128, [](std::span<std::uint8_t>, int, int) {}),
                 std::runtime_error);
}

TEST(AppIcon, RgbPngGainsAnOpaqueAlphaChannel) {
    // The two pixels' alpha bytes, 4 and 8, are far from opaque, yet they must come back
    // unchanged.
    platform::RgbaImage source{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    auto decoded = platform::decode_png(platform::encode_png(source));
    EXPECT_EQ(decoded.pixels, source.pixels);
}

TEST(AppIcon, BadInputIsAnError) {
    const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    EXPECT_THROW(platform::decode_png(garbage), platform::PngError);
    EXPECT_THROW(platform::decode_png({}), platform::PngError);
    // A two-by-two RGBA image needs 16 bytes, so four bytes of pixels are refused.
    EXPECT_THROW(platform::encode_png({2, 2, {0, 0, 0, 0}}), platform::PngError);
    // install_app_icon puts its own prefix, naming icon.png, in front of the decode error.
    try {
        platform::install_app_icon(garbage, [](std::span<std::uint8_t>, int, int) {});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string_view(e.what()).starts_with("failed to decode icon.png"))
            << e.what();
    }
}

TEST(AppIcon, InstallsThePaintedIconForEveryWindow) {
    int painted_width = 0;
    platform::install_app_icon(app::app_icon_png(),
                               [&](std::span<std::uint8_t> pixels, int w, int h) {
                                   painted_width = w;
                                   app::draw_channel_dot(pixels, w, h, {245, 158, 11});
                               });
    // install_app_icon paints the icon at its full 1024-pixel size.
    EXPECT_EQ(painted_width, 1024);
    GList* icons = gtk_window_get_default_icon_list();
    ASSERT_NE(icons, nullptr);
    auto* pixbuf = GDK_PIXBUF(icons->data);
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), 1024);
    ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
    // Rows may be padded, so the offset uses the pixbuf's rowstride rather than width * 4.
    const guint8* p =
        gdk_pixbuf_read_pixels(pixbuf) + 248 * gdk_pixbuf_get_rowstride(pixbuf) + 776 * 4;
    EXPECT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}),
              (std::array<std::uint8_t, 4>{245, 158, 11, 255}));
    // Only the list is freed here; the pixbufs it points to stay owned by GTK.
    g_list_free(icons);
}

}  // namespace
}  // namespace telmor
