#pragma once

#include <functional>
#include <optional>
#include <string>

#include "api/update_info.hpp"
#include "base/runtime/task.hpp"

namespace telmor::components {

// Where the layout's update banner gets its releases and how it installs one, looked up in the
// context: the shell provides the release service of this build, tests their own.
struct UpdateService {
    // A release whose version differs from ours, or none.
    std::function<rt::Task<std::optional<api::UpdateInfo>>()> check;
    // Downloads, verifies and installs the release; none on success, else the error text.
    std::function<rt::Task<std::optional<std::string>>(api::UpdateInfo)> install;
    // Starts the installed program anew and ends this one once it runs. Returns only when the
    // new one could not be started, with the reason: this one then goes on.
    std::function<std::optional<std::string>()> restart;
};

}  // namespace telmor::components
