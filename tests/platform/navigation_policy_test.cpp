#include "platform/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace telmor::platform {
namespace {

using Cause = NavigationCause;
using Kind = NavigationKind;
using Verdict = NavigationVerdict;

struct Case {
    const char* what;
    NavigationRequest request;
    Verdict verdict;
};

TEST(DecideNavigation, ShowsTheProgramsPageOnlyAndOpensClickedWebLinksOutside) {
    const Case cases[] = {
        {"the program loads its page",
         {Kind::InView, Cause::Other, "telmor://app/index.html", true},
         Verdict::Allow},
        {"the page reloaded",
         {Kind::InView, Cause::Reload, "telmor://app/index.html", false},
         Verdict::Allow},
        {"a meta refresh to the page",
         {Kind::InView, Cause::Other, "telmor://app/index.html", false},
         Verdict::Refuse},
        {"a meta refresh to an asset",
         {Kind::InView, Cause::Other, "telmor://app/main.css", false},
         Verdict::Refuse},
        {"a meta refresh to the web",
         {Kind::InView, Cause::Other, "https://example.com/", false},
         Verdict::Refuse},
        {"another asset while the program loads",
         {Kind::InView, Cause::Other, "telmor://app/main.css", true},
         Verdict::Refuse},
        {"a clicked link to an asset",
         {Kind::InView, Cause::LinkClicked, "telmor://app/main.css", false},
         Verdict::Refuse},
        {"a clicked link to the page itself",
         {Kind::InView, Cause::LinkClicked, "telmor://app/index.html", false},
         Verdict::Refuse},
        {"a clicked web link",
         {Kind::InView, Cause::LinkClicked, "https://example.com/a?b", false},
         Verdict::OpenOutside},
        {"a clicked plain web link",
         {Kind::InView, Cause::LinkClicked, "HTTP://example.com", false},
         Verdict::OpenOutside},
        {"a clicked mail link",
         {Kind::InView, Cause::LinkClicked, "mailto:dev@example.com", false},
         Verdict::OpenOutside},
        {"a web link for a new window",
         {Kind::NewWindow, Cause::LinkClicked, "https://example.com/", false},
         Verdict::OpenOutside},
        {"a new window without a click",
         {Kind::NewWindow, Cause::Other, "https://example.com/", false},
         Verdict::Refuse},
        {"the page in a new window",
         {Kind::NewWindow, Cause::Other, "telmor://app/index.html", true},
         Verdict::Refuse},
        {"a clicked script link",
         {Kind::InView, Cause::LinkClicked, "javascript:alert(1)", false},
         Verdict::Refuse},
        {"a clicked data link",
         {Kind::InView, Cause::LinkClicked, "data:text/html,<b>x</b>", false},
         Verdict::Refuse},
        {"a clicked file link",
         {Kind::InView, Cause::LinkClicked, "file:///etc/passwd", false},
         Verdict::Refuse},
        {"a clicked link without a host",
         {Kind::InView, Cause::LinkClicked, "https://", false},
         Verdict::Refuse},
        {"a form posted to the web",
         {Kind::InView, Cause::FormSubmitted, "https://example.com/", false},
         Verdict::Refuse},
        {"a form resubmitted",
         {Kind::InView, Cause::FormResubmitted, "telmor://app/index.html", false},
         Verdict::Refuse},
        {"back to the page",
         {Kind::InView, Cause::BackForward, "telmor://app/index.html", false},
         Verdict::Refuse},
        {"a dropped web address",
         {Kind::InView, Cause::Other, "https://example.com/", false},
         Verdict::Refuse},
        {"a dropped file",
         {Kind::InView, Cause::Other, "file:///tmp/notes.md", false},
         Verdict::Refuse},
        {"about:blank", {Kind::InView, Cause::Other, "about:blank", false}, Verdict::Refuse},
        {"no address", {Kind::InView, Cause::Other, "", true}, Verdict::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide_navigation(c.request), c.verdict) << c.what;
}

}  // namespace
}  // namespace telmor::platform
