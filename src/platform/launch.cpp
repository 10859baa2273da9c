#include "platform/launch.hpp"

#include <gtk/gtk.h>

#include "platform/automation.hpp"
#include "platform/glib_ui_loop.hpp"

namespace telmor::platform {

int launch(WindowConfig config, const MountRoot& mount) {
    // The program takes no arguments; WebDriver's own are not ours to read either.
    gtk_init(nullptr, nullptr);
    GlibUiLoop ui_loop;
    config.automation = config.automation || automation_requested();
    DesktopWindow window(config);
    window.on_closed([] { gtk_main_quit(); });
    std::shared_ptr<void> root = mount ? mount(window) : nullptr;
    window.show();
    gtk_main();
    root.reset();
    return 0;
}

}  // namespace telmor::platform
