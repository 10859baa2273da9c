#pragma once

#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/runtime/task.hpp"
#include "util/result.hpp"

namespace telmor::updater {

struct DownloadOptions {
    int max_redirects = 10;
    // A download that makes no progress for this long (connecting, waiting for the answer or
    // between two pieces of its body) fails.
    std::chrono::milliseconds idle_timeout{30'000};
    // The trust store; none = the system's.
    std::shared_ptr<boost::asio::ssl::context> tls;
};

// Fetches an https URL into `dest`, streaming the body to disk as it arrives. Redirects are
// followed up to the limit, each of them to https only. The file is created anew (a link at
// `dest` is replaced, not followed). Yields the number of bytes written.
rt::Task<util::Result<std::uint64_t>> download_file(std::string url, std::filesystem::path dest,
                                                    DownloadOptions options = {});

// What to do with an answer's status.
enum class StatusKind { Success, Redirect, Failure };
StatusKind classify_status(unsigned status);

// The absolute URL a Location header leads to from `from`; none when it cannot be resolved.
std::optional<std::string> resolve_location(const std::string& from, const std::string& location);

}  // namespace telmor::updater
