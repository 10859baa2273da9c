#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telmor::api {

// `text` without any trailing "/".
std::string_view trim_trailing_slashes(std::string_view text);

// The WebSocket URL of an agent: "unix://<socket>" locally; otherwise the base URL with a
// leading "http" turned into "ws" (so https gives wss), then "/api/ws", then "?api_key=<key>".
std::string make_ws_url(std::string_view base_url, const std::optional<std::string>& api_key,
                        const std::optional<std::string>& socket);

// "<relay without trailing slashes>/proxy/<node id>".
std::string make_relay_url(std::string_view relay_url, std::string_view node_id);

// The URL with the value of any api_key query parameter replaced, for logs.
std::string redact_api_key(std::string_view url);

// Host, port and request target of an http(s) or ws(s) URL.
struct UrlParts {
    bool secure = false;      // https or wss
    std::string host;         // as written, without IPv6 brackets
    std::string port;         // explicit or the scheme's default
    std::string host_header;  // host[:port] as written in the URL
    std::string target;       // path (at least "/") and query
};

// Fails (returns an error text) for a URL that does not parse or whose scheme is not one of
// the two given.
struct UrlResult {
    std::optional<UrlParts> parts;
    std::string error;
};
UrlResult split_url(std::string_view url, std::string_view plain_scheme,
                    std::string_view secure_scheme);

}  // namespace telmor::api
