#pragma once

#include <optional>
#include <string>

#include "api/update_info.hpp"
#include "components/layout/update_service.hpp"
#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::components {

// The layout's update state, created in this order on its first render.
struct UpdateState {
    ui::Signal<std::string> latest_version;
    ui::Signal<std::optional<api::UpdateInfo>> update_info;
    ui::Signal<bool> show_update_banner;
    ui::Signal<bool> update_installing;
    ui::Signal<std::optional<std::string>> update_error;
};

// Hooks: the five signals, then the update loop (a check at once, then one 60 seconds after each
// check has finished), owned by the calling component.
UpdateState use_update_state(const UpdateService& service);

// Installs the release found last. Does nothing while an installation runs, so a double click
// cannot start a second one.
void start_install(const UpdateState& state, const UpdateService& service);

// The banner while it is shown, else nothing.
ui::Element update_banner(const UpdateState& state, const UpdateService& service);

}  // namespace telmor::components
