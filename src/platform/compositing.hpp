#pragma once

#include <optional>
#include <string_view>

namespace telmor::platform {

// Whether the web view composites its layers in GL. Where GL is drawn by the processor (no GPU:
// a virtual machine, a remote desktop, Xvfb), compositing costs the web process memory and each
// frame time for no visible gain; with a GPU it keeps scrolling and resizing smooth.
enum class Compositing { Keep, Avoid };

// From the renderer string the platform's GL reports, or none when there is no GL display.
Compositing compositing_for(std::optional<std::string_view> gl_renderer);

}  // namespace telmor::platform
