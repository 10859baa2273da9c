#pragma once

namespace telmor::updater {

// Every event of the self-updater carries this target.
inline constexpr const char* log_target = "telmor::api::update";

}  // namespace telmor::updater
