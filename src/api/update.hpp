#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "api/update_info.hpp"
#include "base/runtime/task.hpp"

namespace telmor::api {

struct UpdateCheckOptions {
    std::string base_url;         // the release service's origin, no trailing slash
    std::string channel;          // "nightly"
    std::string current_version;  // the build's version text
    std::chrono::milliseconds limit{10'000};
    // A manifest is a few hundred bytes; a larger answer is not read into memory.
    std::size_t max_manifest_bytes = 1u << 20;
};

// The build's own settings.
UpdateCheckOptions default_update_check_options();

// "{base}/{channel}/latest.json"
std::string manifest_url(const std::string& base_url, const std::string& channel);

// Fetches the channel's manifest and yields it when it is of our channel and its version differs
// from ours in any way (versions are not ordered). Never fails: a transport error, a status
// outside 200–299, a body over the size limit or not a manifest, and a release of another
// channel are logged as warnings and yield nothing. Keeps no state.
rt::Task<std::optional<UpdateInfo>> check_update(
    UpdateCheckOptions options = default_update_check_options());

}  // namespace telmor::api
