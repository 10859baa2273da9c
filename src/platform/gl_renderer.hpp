#pragma once

#include <future>
#include <optional>
#include <string>

namespace telmor::platform {

// The renderer string of the GL the web process would draw with (an EGL context without a
// surface), or none when no GL display can be opened.
std::optional<std::string> query_gl_renderer();

// The same on a thread of its own: loading a GL driver takes tens of milliseconds, which the
// window's own start-up covers. The future waits for the thread when it is destroyed.
std::future<std::optional<std::string>> start_gl_renderer_query();

}  // namespace telmor::platform
