#include "api/urls.hpp"

#include "base/percent_encoding.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace telmor::api {

std::string_view trim_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

std::string make_ws_url(std::string_view base_url, const std::optional<std::string>& api_key,
                        const std::optional<std::string>& socket) {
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
        url += percent_encode(*api_key);
    }
    return url;
}

std::string make_relay_url(std::string_view relay_url, std::string_view node_id) {
    std::string url(trim_trailing_slashes(relay_url));
    url += "/proxy/";
    url += node_id;
    return url;
}

std::string redact_api_key(std::string_view url) {
    std::string out(url);
    const auto query = out.find('?');
    if (query == std::string::npos)
        return out;
    size_t pos = query + 1;
    while (pos < out.size()) {
        size_t end = out.find('&', pos);
        if (end == std::string::npos)
            end = out.size();
        std::string_view param(out.data() + pos, end - pos);
        if (param.starts_with("api_key=")) {
            const size_t value_at = pos + 8;
            out.replace(value_at, end - value_at, "REDACTED");
            end = value_at + 8;
        }
        pos = end + 1;
    }
    return out;
}

UrlResult split_url(std::string_view url, std::string_view plain_scheme,
                    std::string_view secure_scheme) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return {std::nullopt,
                "invalid URL \"" + std::string(url) + "\": " + parsed.error().message()};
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
        return {std::nullopt, "invalid URL \"" + std::string(url) + "\": empty host"};
    }
    parts.host = u.encoded_host();
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']') {
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    }
    parts.host_header = u.encoded_host_and_port();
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
