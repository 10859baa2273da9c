#pragma once

#include <functional>
#include <optional>
#include <string>

#include "api/update_info.hpp"
#include "base/runtime/task.hpp"

namespace telmor::components {

// Where the layout's update banner gets its releases and how it installs one. The program uses
// the release service; tests provide their own through the context.
struct UpdateService {
    // A release whose version differs from ours, or none.
    std::function<rt::Task<std::optional<api::UpdateInfo>>()> check;
    // Downloads, verifies and installs the release; none on success, else the error text.
    std::function<rt::Task<std::optional<std::string>>(api::UpdateInfo)> install;
    // Starts the installed program anew and ends this one.
    std::function<void()> restart;
};

// The release service of this build. Installing is not part of this build yet: it fails with a
// clear text instead of pretending.
UpdateService default_update_service();

}  // namespace telmor::components
