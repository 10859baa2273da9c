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

// Whether WebKit must paint the page's tiles with the processor although the view composites:
// compositing kept where GL is drawn in software (a window driven by tests keeps it for its
// screenshots). WebKit otherwise paints tiles on GPU worker threads that share GL contexts with
// the compositor, and Mesa's software rasteriser (llvmpipe, Mesa 22.3) crashes under that now and
// then, taking the web process down: a worker reads a scene's resource list while it is reset.
bool paints_with_processor(Compositing compositing, std::optional<std::string_view> gl_renderer);

}  // namespace telmor::platform
