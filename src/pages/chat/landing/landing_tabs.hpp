#pragma once

#include <array>
#include <limits>
#include <string_view>

// The landing view's three record lists and how one record of each kind is fetched.
namespace telmor::pages {

struct LandingTab {
    std::string_view label;
    std::string_view kind;
    std::string_view list_action;
    std::string_view list_key;
    std::string_view title_key;
    std::string_view id_key;
    std::string_view status_key;
    std::string_view show_action;
    std::string_view show_param;
};

// Numbered 1 to 3 by the view (0 is the Overview): tab n is entry n - 1.
inline constexpr std::array<LandingTab, 3> LANDING_TABS = {{
    {"Problems", "problem", "telmor.problems.list", "problems", "title", "id", "status",
     "telmor.problems.show", "id"},
    {"Issues", "issue", "telmor.issues.list", "issues", "title", "id", "status",
     "telmor.issues.show", "issue"},
    {"Ideas", "idea", "telmor.ideas.list", "ideas", "title", "id", "status", "telmor.ideas.show",
     "id"},
}};

// The source of a record picked in the Documents tree rather than listed under a tab.
inline constexpr unsigned DOCUMENT_SOURCE = std::numeric_limits<unsigned>::max();

// The action that fetches one record, and the parameter holding its id.
struct ShowCall {
    std::string_view action;
    std::string_view param;
    friend bool operator==(const ShowCall&, const ShowCall&) = default;
};

// For a selected record: a document, else the tab it was listed under (0-based; an unknown one
// reads as the first).
ShowCall show_call_for_source(unsigned source);
// The record kind a source shows: "document", else the tab's kind.
std::string_view kind_for_source(unsigned source);
// For a chat about a record, by its kind: ideas, issues and documents have their own action;
// every other kind is fetched as a problem.
ShowCall show_call_for_kind(std::string_view kind);

}  // namespace telmor::pages
