/*
 * Drives a self-update, run as a whole by download_and_install. It checks the release manifest and
 * builds every path from it. It downloads the server and desktop archives into a private temporary
 * directory, unpacks and verifies them, swaps the agent binary and the app bundle into place, and
 * restarts the agent service. Each file step goes through rt::run_blocking. All steps share one
 * Paths value computed once by paths_of. The temporary directory is removed afterwards, whatever
 * the outcome.
 */
#include "updater/install.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/build_info.hpp"
#include "base/home_dir.hpp"
#include "base/log/logger.hpp"
#include "base/runtime/blocking.hpp"
#include "updater/codesign.hpp"
#include "updater/extract.hpp"
#include "updater/log_target.hpp"
#include "updater/names.hpp"
#include "updater/release_key.hpp"
#include "updater/tree_ops.hpp"

namespace telmor::updater {

namespace fs = std::filesystem;

namespace {

using util::fail;

// Staged and backup names start with a dot and sit in the same directory as their install target,
// so the final rename never leaves that directory.
struct Paths {
    fs::path tmp;
    fs::path server_archive, desktop_archive;
    fs::path server_dir, desktop_dir;
    fs::path unpacked_exe, unpacked_app;
    fs::path bin_dir, staged_exe, installed_exe;
    fs::path apps_dir, staged_app, backup_app, installed_app;
};

// commit_short and channel become path components here, which is why check_release must pass
// first. With channel "nightly" and home /Users/u, the agent is staged at
// /Users/u/.telmor/bin/.telmor-nightly.new and installed at /Users/u/.telmor/bin/telmor-nightly.
Paths paths_of(const api::UpdateInfo& info, const InstallOptions& options) {
    const std::string exe = channel_binary_name(info.channel);
    const std::string app(channel_app_name(info.channel));
    Paths p;
    p.tmp = options.temp_root / ("telmor-update-" + info.commit_short);
    p.server_archive = p.tmp / "server.tar.gz";
    p.desktop_archive = p.tmp / "desktop.tar.gz";
    p.server_dir = p.tmp / "server";
    p.desktop_dir = p.tmp / "desktop";
    p.unpacked_exe = p.server_dir / exe;
    p.unpacked_app = p.desktop_dir / app;
    p.bin_dir = options.home / ".telmor" / "bin";
    p.staged_exe = p.bin_dir / ("." + exe + ".new");
    p.installed_exe = p.bin_dir / exe;
    p.apps_dir = options.home / "Applications";
    p.staged_app = p.apps_dir / ("." + app + ".new");
    p.backup_app = p.apps_dir / ("." + app + ".old");
    p.installed_app = p.apps_dir / app;
    return p;
}

std::error_code plain_rename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

// Follows links, so an unpacked symlink counts only when its target exists; any error reads as
// absent.
bool exists_following_links(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

util::Result<void> make_dirs(const fs::path& dir, std::string_view failure) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return fail(fmt::format("{}: {}", failure, ec.message()));
    return {};
}

// A fresh working directory of our own (mode 0700); whatever was left there is removed first.
util::Result<void> prepare_tmp(const Paths& p) {
    remove_tree(p.tmp);
    std::error_code ec;
    fs::create_directories(p.tmp.parent_path(), ec);
    // mkdir rather than create_directories, so the mode is 0700 and an entry that reappeared after
    // remove_tree fails the call instead of being reused.
    if (::mkdir(p.tmp.c_str(), 0700) != 0)
        return fail(
            fmt::format("Failed to create temp dir: {}", std::generic_category().message(errno)));
    return {};
}

// Unpacks both archives and checks their layout and signatures.
util::Result<void> unpack_and_verify(const Paths& p, const PublicKey& key) {
    if (auto made = make_dirs(p.server_dir, "mkdir server extract"); !made)
        return made;
    if (auto made = make_dirs(p.desktop_dir, "mkdir desktop extract"); !made)
        return made;
    if (auto done = extract_tar(p.server_archive, p.server_dir); !done)
        return done;
    if (auto done = extract_tar(p.desktop_archive, p.desktop_dir); !done)
        return done;
    if (!exists_following_links(p.unpacked_exe)) {
        return fail(fmt::format("Expected server binary not found after extract: {}",
                                p.unpacked_exe.string()));
    }
    if (!exists_following_links(p.unpacked_app)) {
        return fail(fmt::format("Expected desktop app not found after extract: {}",
                                p.unpacked_app.string()));
    }
    if (auto ok = verify_codesign(p.unpacked_exe, key); !ok)
        return ok;
    return verify_codesign(p.unpacked_app, key);
}

util::Result<void> install_agent(const Paths& p, const InstallOptions& options) {
    if (auto made = make_dirs(p.bin_dir, "mkdir bin dir"); !made)
        return made;
    // The binary is copied to a dot-named file beside the target and then renamed over it, so the
    // installed path holds either the whole old or the whole new binary.
    if (auto copied = copy_file_fresh(p.unpacked_exe, p.staged_exe); !copied)
        return fail(fmt::format("Failed to copy server binary to staging: {}", copied.error()));
    if (auto ec = options.rename(p.staged_exe, p.installed_exe))
        return fail(fmt::format("Atomic swap of server binary failed: {}", ec.message()));
    LOG_INFO(log_target, "Server binary installed", log::field("path", p.installed_exe.string()));
    return {};
}

util::Result<void> install_app(const Paths& p, const InstallOptions& options) {
    if (auto made = make_dirs(p.apps_dir, "mkdir Applications"); !made)
        return made;
    // A staged bundle left by an earlier attempt is removed so the copy starts from an empty
    // destination.
    remove_tree(p.staged_app);
    if (auto copied = copy_dir_recursive(p.unpacked_app, p.staged_app); !copied)
        return copied;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at the install path still counts as
    // present and takes the backup branch.
    if (!fs::exists(fs::symlink_status(p.installed_app, ec))) {
        if (auto failed = options.rename(p.staged_app, p.installed_app))
            return fail(fmt::format("Failed to move new app into place: {}", failed.message()));
    } else {
        // The old bundle moves aside before the new one takes its place, because a rename onto a
        // non-empty directory fails.
        remove_tree(p.backup_app);
        if (auto failed = options.rename(p.installed_app, p.backup_app))
            return fail(fmt::format("Failed to move old app to backup: {}", failed.message()));
        if (auto failed = options.rename(p.staged_app, p.installed_app)) {
            // Never leave the user without an app: the old one goes back where it was.
            if (auto restore = options.rename(p.backup_app, p.installed_app)) {
                return fail(fmt::format(
                    "Failed to move new app into place: {}; restoring the old app failed too: {}",
                    failed.message(), restore.message()));
            }
            return fail(fmt::format("Failed to move new app into place: {}", failed.message()));
        }
        remove_tree(p.backup_app);
    }
    LOG_INFO(log_target, "Desktop app installed", log::field("path", p.installed_app.string()));
    return {};
}

rt::Task<util::Result<void>> install_proper(const api::UpdateInfo& info, const Paths& p,
                                            const InstallOptions& options) {
    if (!info.assets.server_macos_arm64)
        co_return fail("No server-macos-arm64 asset in release");
    if (!info.assets.desktop_macos_arm64)
        co_return fail("No desktop-macos-arm64 asset in release");

    auto server =
        co_await download_file(*info.assets.server_macos_arm64, p.server_archive, options.download);
    if (!server)
        co_return fail(server.error());
    auto desktop = co_await download_file(*info.assets.desktop_macos_arm64, p.desktop_archive,
                                          options.download);
    if (!desktop)
        co_return fail(desktop.error());

    // The key is copied into the lambda; p is captured by reference and stays valid across the
    // co_await because it lives in download_and_install's frame.
    auto verify = [&p, key = options.key] { return unpack_and_verify(p, key); };
    auto verified = co_await rt::run_blocking(verify);
    if (!verified)
        co_return verified;

    auto install = [&p, &options] {
        auto agent = install_agent(p, options);
        // The app is installed only after the agent succeeded; a failed app install leaves the new
        // agent in place.
        return agent ? install_app(p, options) : agent;
    };
    auto installed = co_await rt::run_blocking(install);
    if (!installed)
        co_return installed;

    // Reached only when both are installed, so a restart failure is reported with the files
    // already replaced.
    co_return co_await restart_agent_service(info.channel, options.restart);
}

}  // namespace

// Both fields become path components, so each must be a plain name. The channel must also equal
// the build's, so an update never installs under another channel's binary or app names.
util::Result<void> check_release(const api::UpdateInfo& info, std::string_view build_channel) {
    if (auto ok = check_plain_name("commit_short", info.commit_short); !ok)
        return ok;
    if (auto ok = check_plain_name("channel", info.channel); !ok)
        return ok;
    if (info.channel != build_channel) {
        return fail(fmt::format("Release channel \"{}\" is not this build's channel \"{}\"",
                                info.channel, build_channel));
    }
    return {};
}

InstallOptions default_install_options() {
    InstallOptions options;
    // Without a home directory, /tmp stands in as home; an unset or empty TMPDIR also falls back
    // to /tmp.
    options.home = telmor::home_dir().value_or("/tmp");
    const char* tmpdir = std::getenv("TMPDIR");
    options.temp_root = tmpdir && *tmpdir ? fs::path(tmpdir) : fs::path("/tmp");
    options.build_channel = std::string(build::channel);
    options.key = release_public_key;
    options.restart = default_restart_options();
    return options;
}

rt::Task<util::Result<void>> download_and_install(api::UpdateInfo info, InstallOptions options) {
    if (auto ok = check_release(info, options.build_channel); !ok)
        co_return ok;
    if (!options.rename)
        options.rename = plain_rename;
    const Paths p = paths_of(info, options);

    auto prepare = [&p] { return prepare_tmp(p); };
    auto prepared = co_await rt::run_blocking(prepare);
    if (!prepared)
        co_return prepared;
    LOG_INFO(log_target, "Starting update download", log::field("tmp", p.tmp.string()));

    // The result is held until the temporary directory is removed, so cleanup runs on success and
    // failure alike. A cleanup error is only logged and never changes the result.
    auto result = co_await install_proper(info, p, options);

    auto clean = [&p] { return remove_tree(p.tmp); };
    if (auto ec = co_await rt::run_blocking(clean)) {
        LOG_WARN(log_target, fmt::format("Failed to clean up temp dir: {}", ec.message()),
                 log::field("path", p.tmp.string()));
    }
    co_return result;
}

}  // namespace telmor::updater
