#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_icon.hpp"
#include "app/icon_dot.hpp"
#include "app/shell/app_root.hpp"
#include "app/startup_logging.hpp"
#include "base/build_info.hpp"
#include "platform/launch.hpp"
#include "platform/png.hpp"
#include "ui/renderer.hpp"

namespace {

using namespace telmor;

// The application icon with the release channel's dot, as PNG bytes.
std::vector<std::uint8_t> channel_icon() {
    platform::RgbaImage image;
    try {
        image = platform::decode_png(app::app_icon_png());
    } catch (const platform::PngError& e) {
        throw std::runtime_error(std::string("failed to decode icon.png: ") + e.what());
    }
    app::draw_channel_dot(image.pixels, image.width, image.height,
                          app::channel_colour(build::version_text));
    try {
        return platform::encode_png(image);
    } catch (const platform::PngError& e) {
        throw std::runtime_error(std::string("failed to encode icon: ") + e.what());
    }
}

}  // namespace

int main() {
    app::start_logging();
    const auto icon = channel_icon();

    platform::WindowConfig window;
    window.title = "Telmor Nightly";
    window.width = 1400;
    window.height = 900;
    return platform::launch(window, [&icon](platform::DesktopWindow& desktop) {
        // An icon the desktop cannot load leaves the default one, silently.
        (void)desktop.set_icon(icon);
        return std::static_pointer_cast<void>(
            std::make_shared<ui::Renderer>(desktop.host(), ui::component(app::App)));
    });
}
