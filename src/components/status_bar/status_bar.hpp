#pragma once

#include <string>

#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::components {

struct StatusBarProps {
    bool has_update = false;
    std::string latest_version;
    ui::Signal<bool> show_update_banner;
    std::string channel;
    std::string version;
    std::string commit;
    std::string build_time_display;

    friend bool operator==(const StatusBarProps&, const StatusBarProps&) = default;
};

// The bar along the bottom of the shell: branch, node, services and panes on the left; update
// dot, backend environment and the build on the right.
ui::Element StatusBar(const StatusBarProps& props);

}  // namespace telmor::components
