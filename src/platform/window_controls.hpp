#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/png.hpp"

typedef struct _GtkWindow GtkWindow;

// What the page may ask of its native window.
namespace telmor::platform {

// Lets the window manager move the window with the pointer while its button stays down; called
// from a mouse-down handler. Without a window manager nothing happens.
void start_window_drag(GtkWindow* window);
void toggle_maximized(GtkWindow* window);
// The desktop's double-click time from its settings; none when it has none.
std::optional<std::chrono::milliseconds> double_click_interval();

// The window's icon from encoded image bytes (PNG). False when the bytes are no image; the
// former icon then stays.
bool set_window_icon(GtkWindow* window, std::span<const std::uint8_t> png);
// The same from RGBA pixels; false when their size does not match.
bool set_window_icon(GtkWindow* window, const RgbaImage& image);

// Puts `text` on the desktop clipboard (the one Ctrl+V pastes from).
void write_clipboard(GtkWindow* window, const std::string& text);

}  // namespace telmor::platform
