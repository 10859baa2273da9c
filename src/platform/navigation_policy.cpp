#include "platform/navigation_policy.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/page_origin.hpp"

namespace telmor::platform {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

std::optional<std::string> web_target(std::string_view uri, std::string_view scheme) {
    const std::string_view rest = uri.substr(scheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return std::nullopt;
    return std::string(uri);
}

// The recipients, then the subject and body fields as written (still percent-encoded).
std::string mail_target(std::string_view uri) {
    const auto query = uri.find('?');
    std::string out(uri.substr(0, query));
    if (query == std::string_view::npos)
        return out;
    std::string_view fields = uri.substr(query + 1);
    fields = fields.substr(0, fields.find('#'));
    char separator = '?';
    while (!fields.empty()) {
        const auto end = fields.find('&');
        const std::string_view field = fields.substr(0, end);
        const std::string_view name = field.substr(0, field.find('='));
        if (equals_ignoring_case(name, "subject") || equals_ignoring_case(name, "body")) {
            out += separator;
            out += field;
            separator = '&';
        }
        if (end == std::string_view::npos)
            break;
        fields.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

std::optional<std::string> outside_link_target(std::string_view uri) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (starts_with_ignoring_case(uri, scheme))
            return web_target(uri, scheme);
    }
    constexpr std::string_view mailto = "mailto:";
    if (starts_with_ignoring_case(uri, mailto) && uri.size() > mailto.size())
        return mail_target(uri);
    return std::nullopt;
}

bool opens_outside(std::string_view uri) {
    return outside_link_target(uri).has_value();
}

// Only the page itself loads in the view: when the program asks for it, or as a reload of what
// is shown (a WebDriver session reloads it). Meta refreshes, links, forms and anything else
// would replace the program with what the page's content names.
NavigationVerdict decide_navigation(const NavigationRequest& request) {
    if (request.kind == NavigationKind::InView && request.uri == kPageUri &&
        (request.own_load_expected || request.cause == NavigationCause::Reload)) {
        return NavigationVerdict::Allow;
    }
    if (request.cause == NavigationCause::LinkClicked && opens_outside(request.uri))
        return NavigationVerdict::OpenOutside;
    return NavigationVerdict::Refuse;
}

}  // namespace telmor::platform
