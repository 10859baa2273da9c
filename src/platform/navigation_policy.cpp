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

}  // namespace

bool opens_outside(std::string_view uri) {
    constexpr std::array<std::string_view, 3> schemes = {"http://", "https://", "mailto:"};
    return std::any_of(schemes.begin(), schemes.end(), [uri](std::string_view scheme) {
        return starts_with_ignoring_case(uri, scheme) && uri.size() > scheme.size();
    });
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
