/*
 * Downloads an https resource to a file on the network executor, following redirects.
 * download_file hands follow to rt::run_on. follow calls hop once per URL until a hop brings no
 * redirect or the limit is reached. hop opens a TLS connection; exchange then sends one GET, reads
 * the header and either reports a redirect or streams the body into a freshly created file. Each
 * wait is wrapped in an idle Deadline that closes the socket when nothing arrives in time, and
 * error_text then reports the stall in place of the socket error.
 */
#include "updater/download.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cerrno>
#include <cstring>

#include "api/deadline.hpp"
#include "api/open_connection.hpp"
#include "api/tls.hpp"
#include "api/urls.hpp"
#include "base/log/logger.hpp"
#include "base/runtime/net_runtime.hpp"
#include "base/runtime/run_on.hpp"
#include "base/runtime/tuple_awaitable.hpp"
#include "updater/log_target.hpp"

namespace telmor::updater {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using util::fail;

// The socket of one hop, which an idle deadline closes, and its TLS layer.
struct Connection {
    explicit Connection(const asio::any_io_executor& executor) : socket(executor) {}
    tcp::socket socket;
    // Emplaced after construction because the TLS stream holds a reference to socket, which must
    // already exist.
    std::optional<ssl::stream<tcp::socket&>> tls;
    void abort() {
        // Closing the socket makes the pending read or write complete with an error. That error
        // code is ignored here, since the caller reads the guard's expiry instead.
        boost::system::error_code ignored;
        socket.close(ignored);
    }
};

// Created around each wait: it closes the connection when nothing arrives in time.
api::Deadline idle_guard(const asio::any_io_executor& executor, std::chrono::milliseconds idle,
                         const std::shared_ptr<Connection>& connection) {
    // The weak pointer keeps the deadline from holding the connection alive; once the hop has
    // released it, expiry does nothing.
    return api::Deadline(executor, idle, [weak = std::weak_ptr<Connection>(connection)] {
        if (auto c = weak.lock())
            c->abort();
    });
}

std::string error_text(const boost::system::error_code& ec, const api::Deadline& guard,
                       std::chrono::milliseconds idle) {
    // An expired guard means the abort caused the error, so the stall is reported instead of the
    // socket's own message.
    if (guard.expired())
        return fmt::format("no progress for {} ms", idle.count());
    return ec.message();
}

// A file of our own at `dest`: created exclusively after whatever was there is removed.
class OutputFile {
  public:
    explicit OutputFile(const std::filesystem::path& dest) {
        ::unlink(dest.c_str());
        fd_ = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0)
            error_ = std::strerror(errno);
    }
    ~OutputFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    bool write(const char* data, std::size_t size) {
        while (size > 0) {
            ssize_t n = ::write(fd_, data, size);
            // A write interrupted by a signal is retried. A short write advances data and loops
            // until everything is written.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error_ = std::strerror(errno);
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_ = -1;
    std::string error_;
};

struct HopResult {
    std::optional<std::string> redirect;  // where to go next
    std::uint64_t bytes = 0;
};

template <typename Stream>
rt::Task<util::Result<HopResult>> exchange(Stream& stream, const api::UrlParts& url,
                                           const std::string& full_url,
                                           const std::filesystem::path& dest,
                                           std::shared_ptr<Connection> connection,
                                           std::chrono::milliseconds idle) {
    auto executor = co_await asio::this_coro::executor;
    // Version 11 is HTTP/1.1. Connection: close suits the one request each connection carries.
    http::request<http::empty_body> req{http::verb::get, url.target, 11};
    req.set(http::field::host, url.host_header);
    req.set(http::field::connection, "close");
    {
        // Each guard is scoped to a single wait, so the idle limit applies per step rather than to
        // the whole download.
        auto guard = idle_guard(executor, idle, connection);
        auto [ec, n] = co_await http::async_write(stream, req, rt::tuple_awaitable);
        (void)n;
        if (ec) {
            co_return fail(
                fmt::format("Download failed for {}: {}", full_url, error_text(ec, guard, idle)));
        }
    }
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.body_limit(boost::none);  // archives are streamed to disk, not held
    {
        auto guard = idle_guard(executor, idle, connection);
        auto [ec, n] =
            co_await http::async_read_header(stream, buffer, parser, rt::tuple_awaitable);
        (void)n;
        if (ec) {
            co_return fail(
                fmt::format("Download failed for {}: {}", full_url, error_text(ec, guard, idle)));
        }
    }
    const unsigned status = parser.get().result_int();
    switch (classify_status(status)) {
        case StatusKind::Redirect: {
            // A missing Location header reads as an empty string, which resolve_location rejects.
            auto location = parser.get()[http::field::location];
            auto next = resolve_location(full_url, std::string(location));
            if (!next) {
                co_return fail(fmt::format("Download of {} redirected to an invalid location: {}",
                                           full_url, std::string_view(location)));
            }
            co_return HopResult{std::move(next), 0};
        }
        case StatusKind::Failure: {
            auto reason = http::obsolete_reason(static_cast<http::status>(status));
            co_return fail(fmt::format("Download returned {} {} for {}", status,
                                       std::string_view(reason), full_url));
        }
        case StatusKind::Success:
            break;
    }
    // The file is only created after a success status, so a redirect or error response never
    // touches dest.
    OutputFile file(dest);
    if (!file.ok())
        co_return fail(fmt::format("Failed to write {}: {}", dest.string(), file.error()));
    HopResult result;
    std::vector<char> piece(1 << 16);
    while (!parser.is_done()) {
        // The buffer_body points at the piece before each read. The parser lowers size by what it
        // stores, so for 65536 bytes with 61440 left, got is 4096.
        parser.get().body().data = piece.data();
        parser.get().body().size = piece.size();
        auto guard = idle_guard(executor, idle, connection);
        auto [ec, n] = co_await http::async_read_some(stream, buffer, parser, rt::tuple_awaitable);
        (void)n;
        // need_buffer only means the piece filled up; the loop writes it out and reads on.
        if (ec == http::error::need_buffer)
            ec = {};
        if (ec) {
            co_return fail(fmt::format("Failed to read response body for {}: {}", full_url,
                                       error_text(ec, guard, idle)));
        }
        const std::size_t got = piece.size() - parser.get().body().size;
        if (!file.write(piece.data(), got))
            co_return fail(fmt::format("Failed to write {}: {}", dest.string(), file.error()));
        result.bytes += got;
    }
    co_return result;
}

rt::Task<util::Result<HopResult>> hop(std::string url_text, std::filesystem::path dest,
                                      std::shared_ptr<ssl::context> tls,
                                      std::chrono::milliseconds idle) {
    // Plain http parses here so that it can be refused with its own message, which also applies to
    // a redirect to http.
    auto split = api::split_url(url_text, "http", "https");
    if (!split.parts)
        co_return fail(fmt::format("Download failed for {}: {}", url_text, split.error));
    const api::UrlParts& url = *split.parts;
    if (!url.secure)
        co_return fail(fmt::format("Download failed for {}: only https is allowed", url_text));

    auto executor = co_await asio::this_coro::executor;
    auto connection = std::make_shared<Connection>(executor);
    connection->tls.emplace(connection->socket, *tls);
    // An aliasing pointer: it shares ownership of the connection while pointing at its socket.
    const std::shared_ptr<tcp::socket> socket(connection, &connection->socket);
    auto failed = co_await api::open_tls(*connection->tls, socket, url.host, url.port,
                                         api::OpenTimeBound::per_step(idle));
    if (failed) {
        const std::string cause =
            failed->timed_out ? fmt::format("no progress for {} ms", idle.count()) : failed->cause;
        co_return fail(fmt::format("Download failed for {}: {}", url_text, cause));
    }
    // The connection is passed along so that exchange's guards can close its socket.
    co_return co_await exchange(*connection->tls, url, url_text, dest, connection, idle);
}

rt::Task<util::Result<std::uint64_t>> follow(std::string url, std::filesystem::path dest,
                                             DownloadOptions options) {
    // Without a context in the options, the shared client TLS context is used.
    auto tls = options.tls ? options.tls : api::shared_tls_client_context();
    const std::string first = url;
    for (int redirects = 0;; ++redirects) {
        auto result = co_await hop(url, dest, tls, options.idle_timeout);
        if (!result)
            co_return fail(result.error());
        // Only the final hop's byte count is returned, since redirect hops carry 0.
        if (!result->redirect)
            co_return result->bytes;
        // A redirect is refused once max_redirects have been followed. With 2, the first and
        // second redirects are followed and the third one fails.
        if (redirects == options.max_redirects) {
            co_return fail(fmt::format("Download failed for {}: more than {} redirects", first,
                                       options.max_redirects));
        }
        url = std::move(*result->redirect);
    }
}

}  // namespace

// Anything outside 2xx and the five listed redirects fails, including 1xx and 304.
StatusKind classify_status(unsigned status) {
    if (status >= 200 && status <= 299)
        return StatusKind::Success;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        return StatusKind::Redirect;
    return StatusKind::Failure;
}

std::optional<std::string> resolve_location(const std::string& from, const std::string& location) {
    auto base = boost::urls::parse_uri(from);
    auto reference = boost::urls::parse_uri_reference(location);
    // An empty reference would parse and resolve to the base itself, so it is rejected explicitly.
    if (!base || !reference || location.empty())
        return std::nullopt;
    boost::urls::url out;
    if (!boost::urls::resolve(*base, *reference, out))
        return std::nullopt;
    // The fragment is dropped so the next hop's URL carries none.
    out.remove_fragment();
    return std::string(out.buffer());
}

rt::Task<util::Result<std::uint64_t>> download_file(std::string url, std::filesystem::path dest,
                                                    DownloadOptions options) {
    LOG_INFO(log_target, "Downloading artifact", log::field("url", url),
             log::field("dest", dest.string()));
    auto work = follow(std::move(url), dest, std::move(options));
    // The whole chain of hops runs on the network executor, and its result comes back to this
    // coroutine.
    auto result = co_await rt::run_on(rt::net_executor(), std::move(work));
    // Only success is logged here; a failure goes back to the caller with its message.
    if (result) {
        LOG_INFO(log_target, "Download complete", log::field("dest", dest.string()),
                 log::field("size_bytes", static_cast<unsigned long long>(*result)));
    }
    co_return result;
}

}  // namespace telmor::updater
