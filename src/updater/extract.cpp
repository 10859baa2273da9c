/*
 * Unpacks a gzip tar archive in two passes of the system tar. First a verbose listing is parsed
 * and its entries checked before anything is written. Then the archive is extracted, and the
 * resulting tree is checked again. run_tar turns a tar that could not start, or that exited
 * non-zero, into a failure carrying its standard error.
 */
#include "updater/extract.hpp"

#include <fmt/format.h>

#include "updater/archive_entries.hpp"
#include "updater/process.hpp"
#include "updater/tree_ops.hpp"

namespace telmor::updater {

namespace {

util::Result<ProgramRun> run_tar(const std::vector<std::string>& args) {
    auto run = run_program("tar", args);
    if (!run)
        return util::fail(fmt::format("Failed to run tar: {}", run.error()));
    if (!run->succeeded)
        return util::fail(fmt::format("tar extract failed: {}", run->err));
    return run;
}

}  // namespace

util::Result<void> extract_tar(const std::filesystem::path& archive,
                               const std::filesystem::path& dir) {
    auto listing = run_tar({"--list", "--verbose", "--gzip", "--numeric-owner", "--quoting-style=c",
                            "--file", archive.string()});
    if (!listing)
        return util::fail(listing.error());
    auto entries = parse_tar_listing(listing->out);
    if (!entries)
        return util::fail(entries.error());
    if (auto allowed = check_archive_entries(*entries); !allowed)
        return allowed;
    // --no-same-owner keeps the unpacked files owned by the running user rather than by the ids
    // recorded in the archive.
    auto unpacked = run_tar({"--extract", "--gzip", "--no-same-owner", "--file", archive.string(),
                             "--directory", dir.string()});
    if (!unpacked)
        return util::fail(unpacked.error());
    return check_unpacked_tree(dir);
}

}  // namespace telmor::updater
