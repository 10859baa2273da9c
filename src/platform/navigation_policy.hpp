#pragma once

#include <optional>
#include <string>
#include <string_view>

// Which navigations the window lets happen: it shows the program's page and nothing else.
namespace telmor::platform {

enum class NavigationKind { InView, NewWindow };
enum class NavigationCause {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other
};

struct NavigationRequest {
    NavigationKind kind = NavigationKind::InView;
    NavigationCause cause = NavigationCause::Other;
    std::string_view uri;
    // The program itself is loading its page (first start, or after the page's process ended).
    bool own_load_expected = false;
};

enum class NavigationVerdict {
    Allow,        // the program's own page loads (or reloads) in the view
    OpenOutside,  // a clicked web or mail link: the desktop's default handler opens it
    Refuse,
};

// What the desktop's handler is given for a clicked link, or nothing for a target it must not
// open: http and https without user information in the address (`http://example.com@host/`
// reads as example.com and goes to host), and mailto with its recipients and only its subject
// and body (fields such as attach or cc stay with the page).
std::optional<std::string> outside_link_target(std::string_view uri);

// Whether a link target is one the desktop may open for the user (outside_link_target has one).
bool opens_outside(std::string_view uri);

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace telmor::platform
