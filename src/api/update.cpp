/*
 * Checks the release service for another build of the running channel. It builds the manifest URL
 * from the options, fetches it with a timeout and a body size limit, parses the body with
 * parse_update_info, and yields the manifest only when its channel equals ours and its version
 * text differs. Every failure along the way is logged as a warning and yields no manifest.
 */
#include "api/update.hpp"

#include <fmt/format.h>
#include <boost/beast/http/status.hpp>

#include <cstdlib>
#include <variant>

#include "api/transport_http.hpp"
#include "base/build_info.hpp"
#include "base/log/logger.hpp"
#include "base/utf8.hpp"

namespace telmor::api {
namespace {

constexpr const char* target = "telmor::api::update";

// The build's release origin unless the environment names another (a test's release server).
std::string release_base_url() {
    // An unset, empty or non-UTF-8 variable falls back to the origin fixed at build time.
    const char* value = std::getenv("TELMOR_RELEASE_URL");
    if (value && *value && is_valid_utf8(value))
        return value;
    return TELMOR_RELEASE_BASE_URL;
}

}  // namespace

UpdateCheckOptions default_update_check_options() {
    // Fields in declaration order: base URL, channel, current version, and a 10 second limit
    // converted to milliseconds; `max_manifest_bytes` keeps its member default.
    return {release_base_url(), std::string(build::channel), std::string(build::version_text),
            std::chrono::seconds(10)};
}

std::string manifest_url(const std::string& base_url, const std::string& channel) {
    // Plain concatenation with no slash handling: base "B" and channel "nightly" give
    // "B/nightly/latest.json".
    return fmt::format("{}/{}/latest.json", base_url, channel);
}

rt::Task<std::optional<UpdateInfo>> check_update(UpdateCheckOptions options) {
    const std::string url = manifest_url(options.base_url, options.channel);
    LOG_INFO(target, "Update check starting", log::field("caller_version", options.current_version),
             log::field("channel", options.channel), log::field("url", url));

    HttpClient http;
    HttpRequest request;
    request.url = url;
    request.timeout = options.limit;
    request.body_limit = options.max_manifest_bytes;
    HttpOutcome outcome = co_await http.send(std::move(request));
    if (auto* failure = std::get_if<HttpFailure>(&outcome)) {
        LOG_WARN(target, fmt::format("Update check HTTP error: {}", failure->text));
        co_return std::nullopt;
    }
    auto& reply = std::get<HttpResponse>(outcome);
    // Any 2xx status is accepted; for other statuses the standard reason phrase is looked up for
    // the log only.
    if (reply.status < 200 || reply.status > 299) {
        auto reason = boost::beast::http::obsolete_reason(
            static_cast<boost::beast::http::status>(reply.status));
        LOG_WARN(
            target, "Update check: non-200 from releases CDN",
            log::field("status", fmt::format("{} {}", reply.status, std::string_view(reason))));
        co_return std::nullopt;
    }
    auto parsed = parse_update_info(reply.body);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        LOG_WARN(target, fmt::format("Update check parse error: {}", *error));
        co_return std::nullopt;
    }
    auto& info = std::get<UpdateInfo>(parsed);
    LOG_INFO(target, "Update check result", log::field("current", options.current_version),
             log::field("remote", info.version), log::field("commit", info.commit_short));
    // The channel is compared before the version, so a manifest of another channel is never
    // offered even when its version differs.
    if (info.channel != options.channel) {
        LOG_WARN(target, "Update check: release of another channel",
                 log::field("channel", info.channel));
        co_return std::nullopt;
    }
    // Plain text equality, not ordering: a remote version that is older than ours still counts as
    // an update.
    if (info.version == options.current_version)
        co_return std::nullopt;
    co_return std::move(info);
}

}  // namespace telmor::api
