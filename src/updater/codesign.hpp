#pragma once

#include <filesystem>

#include "updater/signature.hpp"
#include "util/result.hpp"

namespace telmor::updater {

// Whether `path` (the agent executable or the app bundle) carries a valid signature by the
// release key fixed at build time (`key` replaces it in tests of other keys).
util::Result<void> verify_codesign(const std::filesystem::path& path);
util::Result<void> verify_codesign(const std::filesystem::path& path, const PublicKey& key);

}  // namespace telmor::updater
