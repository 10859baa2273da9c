#pragma once

#include <filesystem>
#include <system_error>

#include "util/result.hpp"

namespace telmor::updater {

// Removes `path` with everything under it. A symbolic link is removed itself; nothing it points
// to is touched, at the top or anywhere below.
std::error_code remove_tree(const std::filesystem::path& path);

// Copies the directory `from` into `to` (created with its parents): files with their contents
// and permission bits, symbolic links as links with the same target text, directories by
// recursion. The first failure ends the copy.
util::Result<void> copy_dir_recursive(const std::filesystem::path& from,
                                      const std::filesystem::path& to);

// Copies the file `from` to `to` with its permission bits, as a new file: whatever was at `to`
// (an earlier staging file, or a link planted there) is removed first, never written through.
util::Result<void> copy_file_fresh(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

// What unpacking left under `root` holds only files, directories and symbolic links that
// resolve (following every link on the way) inside `root`.
util::Result<void> check_unpacked_tree(const std::filesystem::path& root);

}  // namespace telmor::updater
