#pragma once

#include <filesystem>

#include "util/result.hpp"

namespace telmor::updater {

// Unpacks the gzip tar archive into `dir` with the system's tar. The archive's listing is
// checked first (only files, directories and links that stay inside), and what was unpacked is
// checked again with every link followed. Blocking.
util::Result<void> extract_tar(const std::filesystem::path& archive,
                               const std::filesystem::path& dir);

}  // namespace telmor::updater
