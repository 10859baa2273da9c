/*
 * Maps where a record was picked, or what kind it is, to the agent action and id parameter that
 * fetch that one record.
 */
#include "pages/chat/landing/landing_tabs.hpp"

namespace telmor::pages {
namespace {

constexpr ShowCall document_show{"telmor.documents.show", "document"};

// Any source past the three tabs reads as the Problems row; for example, source 7 gives Problems.
const LandingTab& tab_at(unsigned source) {
    return LANDING_TABS[source < LANDING_TABS.size() ? source : 0];
}

}  // namespace

ShowCall show_call_for_source(unsigned source) {
    // DOCUMENT_SOURCE is tested first, because tab_at would otherwise turn it into Problems.
    if (source == DOCUMENT_SOURCE)
        return document_show;
    const auto& tab = tab_at(source);
    return {tab.show_action, tab.show_param};
}

std::string_view kind_for_source(unsigned source) {
    return source == DOCUMENT_SOURCE ? std::string_view("document") : tab_at(source).kind;
}

ShowCall show_call_for_kind(std::string_view kind) {
    if (kind == "idea")
        return {"telmor.ideas.show", "id"};
    if (kind == "issue")
        return {"telmor.issues.show", "issue"};
    if (kind == "document")
        return document_show;
    // Any kind not matched above, including "problem" itself, falls through to here.
    return {"telmor.problems.show", "id"};
}

}  // namespace telmor::pages
