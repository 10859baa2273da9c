/*
 * Builds and takes apart the URLs used to reach an agent. It makes the WebSocket and relay URLs
 * from configured bases, and hides api_key values before a URL is logged. split_url uses Boost.URL
 * to split a ws(s) or http(s) URL into the host, port, Host header and request target that
 * connecting and the handshake need.
 */
#include "api/urls.hpp"

#include <algorithm>

#include "base/percent_encoding.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace telmor::api {

// Removes every trailing slash: "a//" gives "a" and "///" gives "".
std::string_view trim_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

std::string make_ws_url(std::string_view base_url, const std::optional<std::string>& api_key,
                        const std::optional<std::string>& socket) {
    // A socket path wins; the base URL and key are then ignored.
    if (socket)
        return "unix://" + *socket;
    std::string url;
    if (base_url.starts_with("http")) {
        url = "ws";
        url += base_url.substr(4);
    } else {
        url = base_url;
    }
    url += "/api/ws";
    if (api_key) {
        url += "?api_key=";
        // The key is percent-encoded so its characters cannot end the parameter or the URL.
        url += percent_encode(*api_key);
    }
    return url;
}

std::string make_relay_url(std::string_view relay_url, std::string_view node_id) {
    // Trimming first keeps a single slash: relay "r//" and node "n1" give "r/proxy/n1".
    std::string url(trim_trailing_slashes(relay_url));
    url += "/proxy/";
    url += node_id;
    return url;
}

std::string redact_api_key(std::string_view url) {
    // Every api_key parameter, wherever a "?" or "&" starts one: a malformed URL (a base URL
    // that already held a "?") puts the key after a second "?".
    constexpr std::string_view name = "api_key=";
    constexpr std::string_view hidden = "REDACTED";
    std::string out;
    out.reserve(url.size());
    size_t pos = 0;
    // Trace of "x?api_key=abc&b=1": the text up to "api_key=" is copied, "abc" becomes "REDACTED",
    // and the scan resumes at "&b=1". An occurrence not preceded by "?" or "&", as in
    // "my_api_key=v", is copied through and the search goes on after it.
    while (pos < url.size()) {
        const auto found = url.find(name, pos);
        if (found == std::string_view::npos)
            break;
        const bool starts_parameter = found > 0 && (url[found - 1] == '?' || url[found - 1] == '&');
        const size_t value_at = found + name.size();
        out.append(url.substr(pos, value_at - pos));
        pos = value_at;
        if (!starts_parameter)
            continue;
        const auto value_end = url.find('&', value_at);
        out += hidden;
        pos = value_end == std::string_view::npos ? url.size() : value_end;
    }
    // `pos` can equal the size after a value that ends the URL; min keeps the substring start in
    // range.
    out.append(url.substr(std::min(pos, url.size())));
    return out;
}

UrlResult split_url(std::string_view url, std::string_view plain_scheme,
                    std::string_view secure_scheme) {
    // On a parse error the URL in the message is redacted, because it may carry a key.
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return {std::nullopt,
                "invalid URL \"" + redact_api_key(url) + "\": " + parsed.error().message()};
    const auto& u = *parsed;
    const std::string scheme = u.scheme();
    UrlParts parts;
    if (scheme == plain_scheme) {
        parts.secure = false;
    } else if (scheme == secure_scheme) {
        parts.secure = true;
    } else {
        return {std::nullopt, "URL scheme is not supported: \"" + scheme + "\""};
    }
    if (!u.has_authority() || u.encoded_host().empty()) {
        return {std::nullopt, "invalid URL \"" + redact_api_key(url) + "\": empty host"};
    }
    parts.host = u.encoded_host();
    // "[::1]" becomes "::1" for address resolution, while `host_header` keeps the brackets as
    // written.
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    parts.host_header = u.encoded_host_and_port();
    // Without an explicit port, the scheme's default is used: 443 when secure, else 80.
    parts.port = u.has_port() ? std::string(u.port()) : (parts.secure ? "443" : "80");
    parts.target = u.encoded_path();
    if (parts.target.empty())
        parts.target = "/";
    if (u.has_query()) {
        parts.target += '?';
        parts.target += u.encoded_query();
    }
    return {std::move(parts), {}};
}

}  // namespace telmor::api
