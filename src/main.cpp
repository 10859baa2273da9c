#include <cstdlib>
#include <memory>

#include "base/build_info.hpp"
#include "base/log/console_layer.hpp"
#include "base/log/logger.hpp"
#include "platform/launch.hpp"

// The smallest program that opens the window; the application shell replaces the page.
int main() {
    using namespace telmor;
    log::set_filter(log::Filter::from_env_value(std::getenv(log::filter_env_var)));
    log::add_layer(std::make_shared<log::ConsoleLayer>());
    LOG_INFO("telmor_client", "TELMOR Client starting", log::field("version", build::version_text));
    return platform::launch(platform::WindowConfig{}, platform::MountRoot{});
}
