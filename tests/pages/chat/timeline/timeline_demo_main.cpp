// The message timeline in the real window, over the chat engine and whatever agent it finds.
#include <cstdlib>
#include <memory>

#include "base/log/console_layer.hpp"
#include "base/log/logger.hpp"
#include "pages/chat/timeline/timeline_demo.hpp"
#include "platform/launch.hpp"
#include "ui/ui.hpp"

int main() {
    using namespace telmor;
    log::set_filter(log::Filter::from_env_value(std::getenv(log::filter_env_var)));
    log::add_layer(std::make_shared<log::ConsoleLayer>());
    platform::WindowConfig config;
    config.title = "Timeline demo";
    config.width = 1100;
    config.height = 760;
    return platform::launch(config, [] { return ui::component(demo::TimelineDemo); });
}
