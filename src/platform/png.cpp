/*
 * Converts between encoded images and plain RGBA buffers through GdkPixbuf. Decoding feeds the
 * whole buffer to a pixbuf loader, which can scale while reading. It accepts only 8-bit RGB
 * results, makes an RGBA copy and copies it row by row to drop the pixbuf's row padding. Encoding
 * wraps the caller's pixels without copying them and saves them as PNG into a GLib buffer, which
 * is copied into the returned vector.
 */
#include "platform/png.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/gobject_ptr.hpp"

namespace telmor::platform {
namespace {

// Takes ownership of the GError so it is freed once its text is read.
std::string take_message(GError* error) {
    return error_text(GErrorPtr(error));
}

}  // namespace

RgbaImage decode_png(std::span<const std::uint8_t> bytes) {
    // A size of 0 × 0 means the image keeps its own size.
    return decode_png(bytes, 0, 0);
}

RgbaImage decode_png(std::span<const std::uint8_t> bytes, int width, int height) {
    if (bytes.empty())
        throw PngError("no data");
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // A scale is set only when both sides are positive; otherwise the natural size is kept.
    if (width > 0 && height > 0)
        gdk_pixbuf_loader_set_size(loader.get(), width, height);
    GError* error = nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error)) {
        // The loader is closed before throwing, and its error is ignored, because the write error
        // is the one reported.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        throw PngError(take_message(error));
    }
    // Closing finishes decoding; data that ends early fails here.
    if (!gdk_pixbuf_loader_close(loader.get(), &error))
        throw PngError(take_message(error));
    // The loader keeps this pixbuf, so no reference is taken or released here.
    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (loaded == nullptr)
        throw PngError("no image in the data");
    if (gdk_pixbuf_get_bits_per_sample(loaded) != 8 ||
        gdk_pixbuf_get_colorspace(loaded) != GDK_COLORSPACE_RGB) {
        throw PngError("unsupported pixel format");
    }
    // add_alpha always returns a new RGBA copy, so the loader's pixbuf is never written to.
    GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0));
    if (!rgba)
        throw PngError("cannot convert to RGBA");

    RgbaImage image;
    image.width = gdk_pixbuf_get_width(rgba.get());
    image.height = gdk_pixbuf_get_height(rgba.get());
    // The pixbuf's rowstride can exceed width × 4; for width 3, each row copies 12 bytes from a
    // stride that may be 12 or more, leaving no padding in the output.
    const auto row_bytes = static_cast<size_t>(image.width) * 4;
    const auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
    const guint8* source = gdk_pixbuf_read_pixels(rgba.get());
    image.pixels.resize(row_bytes * static_cast<size_t>(image.height));
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
        std::memcpy(&image.pixels[y * row_bytes], source + y * stride, row_bytes);
    }
    return image;
}

std::vector<std::uint8_t> encode_png(const RgbaImage& image) {
    // For example, a 2 × 3 image needs exactly 24 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        throw PngError("the pixel buffer does not match the image size");
    }
    // The pixbuf borrows the pixels; they outlive it.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB,
                                                          TRUE, 8, image.width, image.height,
                                                          image.width * 4, nullptr, nullptr));
    if (!pixbuf)
        throw PngError("cannot wrap the pixels");
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    // No save options are given; the trailing null ends the option list.
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, nullptr)) {
        throw PngError(take_message(error));
    }
    // Frees the GLib buffer after the bytes are copied into the vector.
    GCharPtr owned(buffer);
    auto* first = reinterpret_cast<const std::uint8_t*>(buffer);
    return std::vector<std::uint8_t>(first, first + size);
}

}  // namespace telmor::platform
