#pragma once

#include <functional>
#include <memory>

#include "platform/desktop_window.hpp"
#include "ui/element.hpp"

namespace telmor::platform {

// Mounts the program's root into the window's host; what it returns (the mounted tree) lives
// until the window closes and is destroyed before the window.
using MountRoot = std::function<std::shared_ptr<void>(DesktopWindow& window)>;

// Sets the environment the page's web process inherits (set_page_environment): first thing in
// main, while the process has one thread. Under automation the GL renderer is asked for here,
// since it decides whether the page paints with the processor. launch() calls it too, for
// programs that start no thread before it.
void prepare_page_environment();

// Runs the desktop program: initialises GTK, installs the GLib UI loop, opens the window, mounts
// the root and runs the main loop until the window is closed. Returns the process exit code.
// WebDriver sessions may drive the window when automation_requested().
int launch(WindowConfig config, const MountRoot& mount);

// The same with the component tree of `root` (typically `[] { return ui::component(App); }`)
// rendered into the window.
int launch(WindowConfig config, std::function<ui::Element()> root);

}  // namespace telmor::platform
