/*
 * Checks the navigation policy with two tables of cases. The first feeds NavigationRequest values
 * to decide_navigation and expects one of three verdicts: the index page is allowed only on the
 * flagged load or a reload, clicked web and mail links open outside whether in the view or for a
 * new window, and every other case in the table is refused. The second feeds addresses to
 * outside_link_target and expects either the text handed outside or nothing. A failure reports the
 * row's description or address.
 */
#include "platform/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace telmor::platform {
namespace {

using Cause = NavigationCause;
using Kind = NavigationKind;
using Verdict = NavigationVerdict;

// One row: a description printed on failure, the request built as kind, cause, address and a final
// flag, and the verdict expected for it.
struct Case {
    const char* what;
    NavigationRequest request;
    Verdict verdict;
};

TEST(DecideNavigation, ShowsTheProgramsPageOnlyAndOpensClickedWebLinksOutside) {
    // The final flag alone separates an allowed load from a refused meta refresh: index.html with
    // Other and true is allowed, and the same with false is refused. A reload is allowed without
    // the flag, while index.html reached by a click, back-forward or resubmission is refused, and
    // an asset is refused even with the flag.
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
        {"a web link disguised by user information",
         {Kind::InView, Cause::LinkClicked, "http://example.com@127.0.0.1/", false},
         Verdict::Refuse},
        {"a mail link with an attachment",
         {Kind::InView, Cause::LinkClicked, "mailto:a@example.com?attach=/etc/passwd", false},
         Verdict::OpenOutside},
    };
    // EXPECT_EQ does not stop the test, so every row is checked even after one fails, and the
    // streamed description names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(decide_navigation(c.request), c.verdict) << c.what;
}

// What the desktop's handler is given: web links without user information, mail links with
// their recipients, subject and body only.
TEST(OutsideLinkTarget, RefusesDisguisesAndTrimsMailFields) {
    // nullopt means nothing is handed outside. Web addresses pass unchanged, scheme case included,
    // unless the authority carries user information or has no host: an '@' before the first slash
    // refuses, an '@' in the path or query does not. Mail addresses keep recipients, subject and
    // body in any letter case and drop every other field, cc and bcc included, and any fragment:
    // "?attach=/etc/passwd&subject=Hi" becomes "?subject=Hi", and when nothing is kept the '?'
    // goes too. An empty mailto, a script address and a file address give nothing.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"https://user@example.com/", std::nullopt},
        {"http://example.com@127.0.0.1/", std::nullopt},
        {"http://example.com:pw@127.0.0.1:8080/x", std::nullopt},
        {"https://@example.com", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://example.com/@later", "https://example.com/@later"},
        {"https://example.com?to=a@b", "https://example.com?to=a@b"},
        {"mailto:dev@example.com", "mailto:dev@example.com"},
        {"mailto:dev@example.com?subject=Hi%20there&body=Text",
         "mailto:dev@example.com?subject=Hi%20there&body=Text"},
        {"mailto:dev@example.com?attach=/etc/passwd&subject=Hi",
         "mailto:dev@example.com?subject=Hi"},
        {"mailto:dev@example.com?cc=x@y&bcc=z@y&Body=B&attachment=/etc/shadow",
         "mailto:dev@example.com?Body=B"},
        {"mailto:dev@example.com?attach=/etc/passwd", "mailto:dev@example.com"},
        {"mailto:dev@example.com?subject=a#frag&attach=x", "mailto:dev@example.com?subject=a"},
        {"mailto:", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    // Comparing optionals means an expected nullopt also fails when a string comes back.
    for (const auto& [uri, expected] : cases)
        EXPECT_EQ(outside_link_target(uri), expected) << uri;
}

}  // namespace
}  // namespace telmor::platform
