/*
 * Checks a file's signature against a public key and wraps any failure with the path, logging
 * before and after.
 */
#include "updater/codesign.hpp"

#include <fmt/format.h>

#include "base/log/logger.hpp"
#include "updater/log_target.hpp"
#include "updater/release_key.hpp"

namespace telmor::updater {

util::Result<void> verify_codesign(const std::filesystem::path& path) {
    // The one-argument form uses release_public_key, fixed at build time.
    return verify_codesign(path, release_public_key);
}

util::Result<void> verify_codesign(const std::filesystem::path& path, const PublicKey& key) {
    LOG_INFO(log_target, "Verifying codesign", log::field("path", path.string()));
    auto verdict = verify_signature(path, key);
    if (!verdict) {
        return util::fail(
            fmt::format("Codesign verification failed for {}: {}", path.string(), verdict.error()));
    }
    LOG_INFO(log_target, "Codesign verified", log::field("path", path.string()));
    return {};
}

}  // namespace telmor::updater
