/*
 * Thin GTK 3 helpers for the window: a pointer-driven move, toggling maximized, the desktop's
 * double-click time, setting the icon from PNG bytes or raw RGBA pixels, and putting text on the
 * clipboard. Each acts on the given window at once, and none of them keeps any state between
 * calls.
 */
#include "platform/window_controls.hpp"

#include <gtk/gtk.h>

#include "platform/gobject_ptr.hpp"

namespace telmor::platform {

void start_window_drag(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    // Without a default seat or pointer device, no drag is started.
    GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
    if (pointer == nullptr)
        return;
    // The event that asked for the drag came from the page, not from GDK, so the pointer's
    // position stands in for the press's.
    gint x = 0;
    gint y = 0;
    // The position is in screen coordinates, which is what a move drag takes.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void toggle_maximized(GtkWindow* window) {
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

std::optional<std::chrono::milliseconds> double_click_interval() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr)
        return std::nullopt;
    gint time = 0;
    g_object_get(settings, "gtk-double-click-time", &time, nullptr);
    // A zero or negative setting is reported as unknown rather than as an interval.
    if (time <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(time);
}

bool set_window_icon(GtkWindow* window, std::span<const std::uint8_t> png) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
    // The loader is closed even when the write failed, so it finishes in every case; both results
    // decide success.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || pixbuf == nullptr)
        return false;
    gtk_window_set_icon(window, pixbuf);
    return true;
}

bool set_window_icon(GtkWindow* window, const RgbaImage& image) {
    // Pixels must be tightly packed RGBA, 8 bits a channel: a 16×16 icon needs exactly 1024 bytes,
    // and each row is width × 4 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        return false;
    }
    GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
    if (!pixbuf)
        return false;
    gtk_window_set_icon(window, pixbuf.get());
    return true;
}

void write_clipboard(GtkWindow* window, const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(
        gtk_widget_get_display(GTK_WIDGET(window)), GDK_SELECTION_CLIPBOARD);
    // The byte count is passed explicitly, narrowed to gint.
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
}

}  // namespace telmor::platform
