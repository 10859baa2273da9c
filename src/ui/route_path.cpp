#include "ui/route_path.hpp"

#include <cstdint>

namespace telmor::ui {

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string decode_keeping_invalid(std::string_view text) {
    auto decoded = percent_decode(text);
    return is_valid_utf8(decoded) ? decoded : std::string(text);
}
}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string percent_encode_segment(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') ||
                          std::string_view("-._~!$&'()*+,;=:@").find(ch) != std::string_view::npos;
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

RoutePath split_route_path(std::string_view path) {
    RoutePath out;
    if (auto hash = path.find('#'); hash != std::string_view::npos) {
        out.fragment = percent_decode(path.substr(hash + 1));
        path = path.substr(0, hash);
    }
    if (auto q = path.find('?'); q != std::string_view::npos) {
        out.query = percent_decode(path.substr(q + 1));
        path = path.substr(0, q);
    }
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    for (;;) {
        auto slash = path.find('/');
        out.segments.push_back(decode_keeping_invalid(path.substr(0, slash)));
        if (slash == std::string_view::npos)
            break;
        path = path.substr(slash + 1);
    }
    return out;
}

}  // namespace telmor::ui
