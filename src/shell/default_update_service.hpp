#pragma once

#include "components/layout/update_service.hpp"

namespace telmor::shell {

// The release service of this build: the release server's manifest, our installer, the relaunch
// of the installed app.
components::UpdateService default_update_service();

}  // namespace telmor::shell
