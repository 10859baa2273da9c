#include "platform/launch.hpp"

#include <gtk/gtk.h>

#include "platform/automation.hpp"
#include "platform/glib_ui_loop.hpp"
#include "ui/renderer.hpp"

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

int launch(WindowConfig config, std::function<ui::Element()> root) {
    return launch(std::move(config), [&root](DesktopWindow& window) {
        return std::static_pointer_cast<void>(
            std::make_shared<ui::Renderer>(window.host(), root()));
    });
}

}  // namespace telmor::platform
