#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace telmor::updater {

// One member of a tar archive as `tar --list --verbose --quoting-style=c` shows it.
struct ArchiveEntry {
    char type =
        '?';  // the first letter of the mode: '-' file, 'd', 'l' symlink, 'h' hard link, ...
    std::string path;  // as stored in the archive
    std::string link;  // target of a symbolic or hard link
    friend bool operator==(const ArchiveEntry&, const ArchiveEntry&) = default;
};

// Reads GNU tar's verbose listing made with --quoting-style=c (names between double quotes with
// C escapes, so any byte of a name survives the round trip).
util::Result<std::vector<ArchiveEntry>> parse_tar_listing(std::string_view listing);

// An archive may only hold files, directories and links that stay inside the directory it is
// unpacked into: no FIFOs or devices, no absolute names, no ".." steps, no symbolic link whose
// target is absolute or climbs above that directory.
util::Result<void> check_archive_entries(const std::vector<ArchiveEntry>& entries);

// Whether `target`, read from a symbolic link at `link_path` (both relative to one root),
// resolves inside that root when only the names are followed.
bool link_stays_inside(std::string_view link_path, std::string_view target);

}  // namespace telmor::updater
