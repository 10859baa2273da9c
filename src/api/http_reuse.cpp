/*
 * Decision rules for reusing HTTP connections: the pool key per origin, whether the server keeps a
 * connection open, whether a finished exchange may be pooled, the per-origin idle cap and expiry,
 * and when a request may be retried on a fresh connection.
 */
#include "api/http_reuse.hpp"

#include <cctype>

namespace telmor::api {

namespace {

// Case-insensitive match in a comma list, with spaces and tabs trimmed; for example, "Keep-Alive,
// Upgrade" contains "upgrade". Because start may equal the list's size, a trailing empty item is
// checked too.
bool has_token(std::string_view list, std::string_view token) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view item = list.substr(start, end - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item.size() == token.size()) {
            bool same = true;
            for (std::size_t i = 0; i < item.size() && same; ++i) {
                same = std::tolower(static_cast<unsigned char>(item[i])) ==
                       std::tolower(static_cast<unsigned char>(token[i]));
            }
            if (same)
                return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string origin_key(const UrlParts& url) {
    // The scheme is part of the key, so http and https to the same host and port never share a
    // connection.
    return std::string(url.secure ? "https://" : "http://") + url.host + ":" + url.port;
}

bool server_keeps_connection(unsigned version, std::string_view connection_header) {
    // A close token ends the connection whatever the version.
    if (has_token(connection_header, "close"))
        return false;
    // From version 11 up the connection is kept by default. Version 10 needs an explicit
    // keep-alive token, and anything lower is never kept.
    if (version >= 11)
        return true;
    return version == 10 && has_token(connection_header, "keep-alive");
}

bool may_reuse(const ExchangeEnd& end) {
    return end.answered && end.length_delimited && end.server_keeps;
}

bool pool_takes_back(std::size_t idle_for_origin, const ReuseLimits& limits) {
    // With idle_per_origin 4, a fifth idle connection is refused.
    return idle_for_origin < limits.idle_per_origin;
}

bool idle_too_long(std::chrono::steady_clock::time_point idle_since,
                   std::chrono::steady_clock::time_point now, const ReuseLimits& limits) {
    // Exactly idle_for already counts as too long.
    return now - idle_since >= limits.idle_for;
}

bool retry_on_fresh_connection(bool reused, bool request_sent) {
    // Only a reused connection whose request was never written is retried. A fresh connection, or
    // one whose request went out, is not.
    return reused && !request_sent;
}

}  // namespace telmor::api
