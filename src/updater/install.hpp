#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "api/update_info.hpp"
#include "base/runtime/task.hpp"
#include "updater/download.hpp"
#include "updater/restart.hpp"
#include "updater/signature.hpp"
#include "util/result.hpp"

namespace telmor::updater {

struct InstallOptions {
    std::filesystem::path home;  // the agent goes to home/.telmor/bin, the app to home/Applications
    std::filesystem::path temp_root;  // the system's temporary directory
    std::string build_channel;        // a release of another channel is refused
    PublicKey key;                    // the key every release is signed with
    DownloadOptions download;
    RestartOptions restart;
    // The file system's rename; tests put a failing one in to reach the restore path.
    std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>
        rename;
};

// This build's settings: HOME, TMPDIR (else /tmp), its channel, its release key.
InstallOptions default_install_options();

// Downloads, checks and installs the release's agent and app, then restarts the agent service.
// Every file step runs on the blocking pool. Nothing outside the temporary directory, the
// agent's and the app's install paths is touched; a failed swap of the app puts the old one
// back.
rt::Task<util::Result<void>> download_and_install(api::UpdateInfo info, InstallOptions options);

// The checks made before any path is built from the manifest.
util::Result<void> check_release(const api::UpdateInfo& info, std::string_view build_channel);

}  // namespace telmor::updater
