/*
 * Prepares the app icon from PNG bytes: decode to RGBA, let the caller's callback paint over the
 * pixels, then either return the image or, in install_app_icon, re-encode it and pass it through a
 * GdkPixbufLoader to GTK as the default window icon. Each PNG failure is rethrown as
 * std::runtime_error naming the step that failed.
 */
#include "platform/app_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/png.hpp"

namespace telmor::platform {

RgbaImage painted_icon(std::span<const std::uint8_t> png, int size,
                       const std::function<void(std::span<std::uint8_t>, int, int)>& paint) {
    RgbaImage image;
    try {
        image = decode_png(png, size, size);
    } catch (const PngError& e) {
        throw std::runtime_error(std::string("failed to decode icon.png: ") + e.what());
    }
    // The callback gets the decoded image's own width and height, not the size that was asked for.
    paint(image.pixels, image.width, image.height);
    return image;
}

void install_app_icon(std::span<const std::uint8_t> png,
                      const std::function<void(std::span<std::uint8_t>, int, int)>& paint) {
    RgbaImage image;
    try {
        image = decode_png(png);
    } catch (const PngError& e) {
        throw std::runtime_error(std::string("failed to decode icon.png: ") + e.what());
    }
    paint(image.pixels, image.width, image.height);
    std::vector<std::uint8_t> encoded;
    try {
        encoded = encode_png(image);
    } catch (const PngError& e) {
        throw std::runtime_error(std::string("failed to encode icon: ") + e.what());
    }

    // g_object_unref is the deleter, so the loader is released on every path, including after a
    // failed write.
    std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(),
                                                                       &g_object_unref);
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), nullptr);
    // The loader is closed even when the write failed; if either step fails, the default icon is
    // left unchanged and no error is raised.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (written && closed) {
        // The pixbuf belongs to the loader.
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
            gtk_window_set_default_icon(pixbuf);
    }
}

}  // namespace telmor::platform
