/*
 * Filesystem helpers for moving release trees around without following symbolic links. Copies
 * recreate links as links, removal deletes links themselves, and the unpacked-tree check resolves
 * each link and rejects any that leave the root. Every helper uses the error_code overloads, so a
 * failure comes back as a value naming the path and never as an exception; remove_tree returns the
 * raw error_code.
 */
#include "updater/tree_ops.hpp"

#include <fmt/format.h>

namespace telmor::updater {

namespace fs = std::filesystem;
using util::fail;

std::error_code remove_tree(const fs::path& path) {
    std::error_code ec;
    // remove_all takes a link for a leaf and removes only the link.
    fs::remove_all(path, ec);
    // A path that does not exist is not an error, so removing something already gone succeeds.
    return ec;
}

util::Result<void> copy_dir_recursive(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // An existing directory is accepted, so the copy merges into it; copy_file below then fails on
    // any name already present there.
    fs::create_directories(to, ec);
    if (ec)
        return fail(fmt::format("mkdir {}: {}", to.string(), ec.message()));
    fs::directory_iterator it(from, ec);
    if (ec)
        return fail(fmt::format("read_dir {}: {}", from.string(), ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return fail(fmt::format("dir entry error: {}", ec.message()));
        const fs::path source = it->path();
        const fs::path target = to / source.filename();
        // Links are not followed, so a link to a directory is recreated as a link rather than
        // copied through.
        auto status = it->symlink_status(ec);
        if (ec)
            return fail(fmt::format("file_type error: {}", ec.message()));
        if (fs::is_symlink(status)) {
            auto link = fs::read_symlink(source, ec);
            if (ec)
                return fail(fmt::format("read_link {}: {}", source.string(), ec.message()));
            // The target text is kept verbatim, so a relative link now resolves from its new
            // place.
            fs::create_symlink(link, target, ec);
            if (ec)
                return fail(fmt::format("symlink {}: {}", target.string(), ec.message()));
        } else if (fs::is_directory(status)) {
            if (auto copied = copy_dir_recursive(source, target); !copied)
                return copied;
        } else {
            // Anything that is neither a link nor a directory goes here; copy_options::none makes
            // an existing target an error.
            fs::copy_file(source, target, fs::copy_options::none, ec);
            if (ec) {
                return fail(fmt::format("copy {} -> {}: {}", source.string(), target.string(),
                                        ec.message()));
            }
        }
    }
    if (ec)
        return fail(fmt::format("dir entry error: {}", ec.message()));
    return {};
}

util::Result<void> copy_file_fresh(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // remove deletes a link itself rather than what it points to, and a missing target is not an
    // error.
    fs::remove(to, ec);
    if (ec)
        return fail(ec.message());
    // Without overwrite the target is created exclusively: a link put back in between fails.
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec)
        return fail(ec.message());
    return {};
}

util::Result<void> check_unpacked_tree(const fs::path& root) {
    std::error_code ec;
    // Links in root itself are resolved, so the containment test below compares real locations;
    // root must exist.
    const fs::path real_root = fs::canonical(root, ec);
    if (ec)
        return fail(fmt::format("cannot resolve {}: {}", root.string(), ec.message()));
    fs::recursive_directory_iterator it(real_root, fs::directory_options::none, ec);
    // Without follow_directory_symlink the walk never enters a linked directory, so each link is
    // judged only by where it resolves.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        auto status = it->symlink_status(ec);
        if (ec)
            break;
        const fs::path& path = it->path();
        if (fs::is_symlink(status)) {
            // Follows every link along the way, including chains, and tolerates a missing last
            // part, so a dangling link whose name would lie inside root passes.
            const fs::path resolved = fs::weakly_canonical(path, ec);
            if (ec)
                break;
            auto inside = resolved.lexically_relative(real_root);
            // With root /tmp/u, a link resolving to /tmp/other gives "../other" and fails, while a
            // link to the root itself gives "." and passes; an empty result means the two paths
            // cannot be related.
            if (inside.empty() || *inside.begin() == "..") {
                return fail(fmt::format("Link {} points outside the unpacked release: {}",
                                        path.string(), resolved.string()));
            }
        } else if (!fs::is_directory(status) && !fs::is_regular_file(status)) {
            return fail(fmt::format("{} is neither a file, a directory nor a link", path.string()));
        }
    }
    if (ec)
        return fail(fmt::format("cannot check {}: {}", root.string(), ec.message()));
    return {};
}

}  // namespace telmor::updater
