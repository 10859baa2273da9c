#include "platform/launch.hpp"

#include <gtk/gtk.h>

#include <mutex>

#include "base/log/logger.hpp"
#include "platform/automation.hpp"
#include "platform/gl_renderer.hpp"
#include "platform/glib_ui_loop.hpp"
#include "platform/page_environment.hpp"
#include "ui/renderer.hpp"

namespace telmor::platform {

void prepare_page_environment() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        // Only a window driven by tests keeps compositing whatever the GL.
        set_page_environment(automation_requested() && !automation_takes_own_compositing() &&
                             paints_with_processor(Compositing::Keep, query_gl_renderer()));
    });
}

int launch(WindowConfig config, const MountRoot& mount) {
    // Nothing more when the program's main did it already, first thing.
    prepare_page_environment();
    // Answered while GTK starts and the window is built; asked for just before the page loads.
    std::shared_future<std::optional<std::string>> gl_renderer = start_gl_renderer_query().share();
    // The program takes no arguments; WebDriver's own are not ours to read either.
    gtk_init(nullptr, nullptr);
    GlibUiLoop ui_loop;
    config.automation = config.automation || automation_requested();
    // WebDriver's screenshots never complete in a web view that does not composite, so a
    // window driven by tests keeps WebKit's own choice unless it asks for the program's.
    config.compositing = [gl_renderer,
                          keep = config.automation && !automation_takes_own_compositing()] {
        const std::optional<std::string> renderer = gl_renderer.get();
        const Compositing compositing = keep ? Compositing::Keep : compositing_for(renderer);
        // Set in the environment before any thread started (prepare_page_environment).
        const bool processor = paints_with_processor(compositing, renderer);
        LOG_INFO("telmor::platform", "web view compositing",
                 log::field("gl_renderer", renderer.value_or("none")),
                 log::field("compositing", compositing == Compositing::Keep ? "on" : "off"),
                 log::field("painting", processor ? "processor" : "webkit's choice"));
        return compositing;
    };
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
