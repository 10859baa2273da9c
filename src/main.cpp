#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/app_icon.hpp"
#include "app/icon_dot.hpp"
#include "app/page_fonts.hpp"
#include "app/startup_logging.hpp"
#include "base/build_info.hpp"
#include "base/log/logger.hpp"
#include "base/runtime/blocking.hpp"
#include "platform/app_icon.hpp"
#include "platform/installed_fonts.hpp"
#include "platform/launch.hpp"
#include "shell/app_root.hpp"
#include "ui/renderer.hpp"
#include "updater/predecessor.hpp"
#include "updater/restart.hpp"

namespace {

using namespace telmor;

// Window managers show a window's icon at 16 to 64 pixels (128 on dense screens); the embedded
// picture is 1024 wide, for stores and docks.
constexpr int kWindowIconSize = 128;

// The application icon with the release channel's dot, at the size the window shows it.
platform::RgbaImage channel_icon() {
    return platform::painted_icon(
        app::app_icon_png(), kWindowIconSize,
        [](std::span<std::uint8_t> pixels, int width, int height) {
            app::draw_channel_dot(pixels, width, height, app::channel_colour(build::version_text));
        });
}

// Decoded and painted off the UI thread once the window is up, so the page's start never waits
// for it.
rt::Task<void> show_channel_icon(platform::DesktopWindow& desktop) {
    auto make = [] { return channel_icon(); };
    try {
        const auto icon = co_await rt::run_blocking(make);
        // An icon the desktop cannot take leaves the default one.
        (void)desktop.set_icon(icon);
    } catch (const std::runtime_error& e) {
        LOG_WARN("telmor::app", "The window keeps the default icon",
                 log::field("error", std::string(e.what())));
    }
}

// What the window shows and does while it is open; goes before the window.
struct Program {
    std::shared_ptr<ui::Renderer> tree;
    rt::TaskHandle icon;
};

}  // namespace

int main(int argc, char** argv) {
    // While this is the process's only thread (see the function).
    platform::prepare_page_environment();
    // Before anything is claimed: a relaunch's predecessor may still hold it.
    const auto waited = updater::wait_for_predecessor(argc, argv);
    updater::adopt_own_agent(argc, argv);
    app::start_logging();
    if (waited) {
        LOG_INFO("telmor::app",
                 waited->ended ? "The earlier instance has ended"
                               : "The earlier instance is still running; starting anyway",
                 log::field("pid", static_cast<long long>(waited->pid)),
                 log::field("waited_ms", static_cast<long long>(waited->took.count())));
    }

    auto fonts = platform::start_installed_font_query(app::named_page_font_families());
    platform::WindowConfig window;
    window.page_style = [&fonts] {
        const std::vector<std::string> installed = fonts.get();
        return app::page_font_css(
            [&installed](std::string_view family) {
                return std::find(installed.begin(), installed.end(), family) != installed.end();
            },
            platform::desktop_font_family());
    };
    window.title = "Telmor Nightly";
    window.width = 1400;
    window.height = 900;
    // The shell's minimum in main.css (.app-shell): below it the top bar and status bar clip.
    window.min_width = 1000;
    window.min_height = 650;
    return platform::launch(window, [](platform::DesktopWindow& desktop) {
        auto program = std::make_shared<Program>();
        program->tree = std::make_shared<ui::Renderer>(desktop.host(), ui::component(shell::App));
        program->icon = rt::spawn_ui(show_channel_icon(desktop));
        return std::static_pointer_cast<void>(program);
    });
}
