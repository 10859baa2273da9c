// The landing view's plain functions: reading records and answers, the list's filter, order
// and pages, the first message of a record chat and the fetch-generation rule.
#include <gtest/gtest.h>

#include "pages/chat/landing/fetch_generations.hpp"
#include "pages/chat/landing/landing_tabs.hpp"
#include "pages/chat/landing/record_list.hpp"
#include "pages/chat/landing/record_values.hpp"
#include "pages/chat/landing/session_start.hpp"

namespace telmor::pages {
namespace {

// Builds a minimal record: the id is always set, while status and created_at are set only when
// non-empty, so passing "" leaves the key out entirely. The later tests use this to make untimed
// and status-less records.
Json rec(std::string id, std::string status, std::string at) {
    Json r = {{"id", std::move(id)}};
    if (!status.empty())
        r["status"] = std::move(status);
    if (!at.empty())
        r["created_at"] = std::move(at);
    return r;
}

// Maps an index order, as ordered_matches returns it, back to the records' ids, so each case
// compares readable ids rather than positions. An item without an id gives "".
std::vector<std::string> ids_at(const std::vector<Json>& items,
                                const std::vector<std::size_t>& order) {
    std::vector<std::string> out;
    for (auto i : order)
        out.push_back(items[i].value("id", ""));
    return out;
}

// Only a string value comes back as text. A number, null, array or missing key all read as "", and
// so does a document that is not an object at all, such as an array or null.
TEST(LandingValues, TextAtReadsStringsAndDefaultsEverythingElse) {
    const Json r = {{"title", "T"}, {"n", 3}, {"null", nullptr}, {"list", {"a"}}};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"title", "T"}, {"n", ""}, {"null", ""}, {"list", ""}, {"missing", ""}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(text_at(r, key), expected) << key;
    EXPECT_EQ(text_at(Json::array({1}), "title"), "");
    EXPECT_EQ(text_at(Json(nullptr), "title"), "");
}

// Each expected triple is problems, issues, ideas in that order. Negative, string and fractional
// values give 0. A missing key zeroes only its own slot. 5000000000 is past the 32-bit unsigned
// range and is expected to saturate at 4294967295, not wrap. An array document gives all zeros.
TEST(LandingValues, CountsAreNonNegativeIntegersElseZero) {
    const std::vector<std::pair<Json, std::array<unsigned, 3>>> cases = {
        {{{"problems", 3}, {"issues", 2}, {"ideas", 7}}, {3, 2, 7}},
        {{{"problems", -1}, {"issues", "2"}, {"ideas", 1.5}}, {0, 0, 0}},
        {{{"issues", 4}}, {0, 4, 0}},
        {{{"problems", 5000000000ULL}}, {4294967295u, 0, 0}},
        {Json::array({1, 2, 3}), {0, 0, 0}},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(record_counts_from(data), expected) << data.dump();
}

// The project key is added only for a non-empty name, and the other keys are kept as they are.
TEST(LandingValues, ProjectParameterOnlyWithAName) {
    EXPECT_EQ(with_project(Json{{"limit", 5}}, "demo"), (Json{{"limit", 5}, {"project", "demo"}}));
    EXPECT_EQ(with_project(Json{{"limit", 5}}, ""), (Json{{"limit", 5}}));
}

TEST(LandingValues, ActivityTakesThreeOfEachAndKeepsTheFiveNewest) {
    // Four of each kind: only the first three of each are candidates.
    const Json problems = {
        {"problems",
         {rec("P1", "open", "2024-01-01T00:00:01Z"), rec("P2", "open", "2024-01-01T00:00:05Z"),
          rec("P3", "open", "2024-01-01T00:00:03Z"), rec("P4", "open", "2024-01-09T00:00:00Z")}}};
    const Json issues = {
        {"issues",
         {rec("I1", "open", "2024-01-01T00:00:03Z"), Json("not a record"),
          rec("I2", "open", "2024-01-01T00:00:04Z"), rec("I3", "open", "2024-01-09T00:00:00Z")}}};
    // The third argument becomes each candidate's "_type", which the ordering check reads back.
    auto candidates = activity_candidates(problems, "problems", "problem");
    const auto more = activity_candidates(issues, "issues", "issue");
    EXPECT_EQ(candidates.size(), 3u);
    // The entry that is not an object is skipped; it still counts among the first three.
    EXPECT_EQ(more.size(), 2u);
    candidates.insert(candidates.end(), more.begin(), more.end());
    // Candidates are P1 :01, P2 :05, P3 :03, I1 :03 and I2 :04; the fourth entries P4 and I3 are
    // newest of all but never offered. Newest first: P2, I2, then the P3/I1 tie in insertion order
    // (problems were appended first), then P1.
    const auto newest = newest_activity(candidates);
    std::vector<std::string> order;
    for (const auto& r : newest)
        order.push_back(r.value("id", "") + ":" + r.value("_type", ""));
    // P3 and I1 share a time: the problem stays ahead.
    EXPECT_EQ(order, (std::vector<std::string>{"P2:problem", "I2:issue", "P3:problem", "I1:issue",
                                               "P1:problem"}));
    // An absent answer and a key holding a non-array both give no candidates.
    EXPECT_TRUE(activity_candidates(std::nullopt, "problems", "problem").empty());
    EXPECT_TRUE(activity_candidates(Json{{"problems", "x"}}, "problems", "problem").empty());
}

// Filter "all" matches any status, including an empty one. Otherwise the whole text must match
// with ASCII case folded, so "opened" is not "open". The last case holds whether read as an "all"
// filter or as equal text.
TEST(LandingValues, StatusFilterIgnoresAsciiCaseOnly) {
    struct Case {
        std::string status, filter;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"open", "all", true},
        {"", "all", true},
        {"Open", "open", true},
        {"OPEN", "open", true},
        {"open", "Open", true},
        {"opened", "open", false},
        {"", "open", false},
        {"in progress", "In Progress", true},
        {"\u00C9t\u00E9", "\u00E9t\u00E9", false},  // only ASCII letters fold
        {"all", "ALL", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_matches(c.status, c.filter), c.matches) << c.status << " / " << c.filter;
}

TEST(LandingValues, StatusChoicesInFirstSeenOrderBothCasesKept) {
    const std::vector<Json> items = {rec("a", "open", ""), rec("b", "Open", ""),
                                     rec("c", "", ""),     Json{{"id", "d"}, {"status", 4}},
                                     rec("e", "open", ""), rec("f", "done", "")};
    // Distinct statuses come back in first-seen order. The exact duplicate "open" appears once,
    // but "Open" stays a separate choice. The empty and numeric statuses are skipped.
    EXPECT_EQ(status_choices(items, "status"), (std::vector<std::string>{"open", "Open", "done"}));
}

TEST(LandingValues, OrderByTimeIsStableAndUntimedRecordsCountAsZero) {
    // "none" has no time and "bad" does not parse, so both count as time zero.
    const std::vector<Json> items = {
        rec("old", "open", "2024-01-01T00:00:00Z"),  rec("none", "open", ""),
        rec("new", "Open", "2024-03-01T00:00:00Z"),  rec("tie1", "done", "2024-02-01T00:00:00Z"),
        rec("tie2", "open", "2024-02-01T00:00:00Z"), rec("bad", "open", "yesterday")};
    struct Case {
        std::string filter;
        bool newest_first;
        std::vector<std::string> ids;
    };
    // Ties keep input order in both directions, so oldest-first is not the reverse of
    // newest-first: tie1 precedes tie2 and none precedes bad either way. The "open" filter keeps
    // "new" (status "Open") and drops "done"'s tie1. An unused status yields an empty list.
    const std::vector<Case> cases = {
        {"all", true, {"new", "tie1", "tie2", "old", "none", "bad"}},
        {"all", false, {"none", "bad", "old", "tie1", "tie2", "new"}},
        {"open", true, {"new", "tie2", "old", "none", "bad"}},
        {"done", false, {"tie1"}},
        {"closed", true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids_at(items, ordered_matches(items, "status", c.filter, c.newest_first)), c.ids)
            << c.filter << " " << c.newest_first;
    }
}

TEST(LandingValues, PagesOfTwenty) {
    struct Case {
        std::size_t count, page;
        PageSpan span;
    };
    // A span reads {begin, end, page count} with 20 per page. For example, 21 records make 2 pages
    // and page 1 spans 20..21. Zero records make zero pages. A page past the last gives an empty
    // range at the count and keeps the page count.
    const std::vector<Case> cases = {
        {0, 0, {0, 0, 0}},    {1, 0, {0, 1, 1}},    {20, 0, {0, 20, 1}},  {21, 0, {0, 20, 2}},
        {21, 1, {20, 21, 2}}, {40, 1, {20, 40, 2}}, {21, 2, {21, 21, 2}},  // past the last page:
                                                                           // nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_span(c.count, c.page), c.span) << c.count << " page " << c.page;
}

// The status is lower-cased and spaces become dashes. An empty status leaves the bare prefix.
TEST(LandingValues, StatusClassLowerCasedWithDashes) {
    EXPECT_EQ(status_class("In Progress"), "status-in-progress");
    EXPECT_EQ(status_class("open"), "status-open");
    EXPECT_EQ(status_class(""), "status-");
}

// Sources 0, 1 and 2 map to problems, issues and ideas, and DOCUMENT_SOURCE maps to documents. The
// second field is the parameter name: issues and documents use their kind name, while the others
// use "id". An unknown kind such as "feature" falls back to the problems call.
TEST(LandingValues, ShowActionsBySourceAndByKind) {
    EXPECT_EQ(show_call_for_source(0), (ShowCall{"telmor.problems.show", "id"}));
    EXPECT_EQ(show_call_for_source(1), (ShowCall{"telmor.issues.show", "issue"}));
    EXPECT_EQ(show_call_for_source(2), (ShowCall{"telmor.ideas.show", "id"}));
    EXPECT_EQ(show_call_for_source(DOCUMENT_SOURCE),
              (ShowCall{"telmor.documents.show", "document"}));
    EXPECT_EQ(kind_for_source(DOCUMENT_SOURCE), "document");
    EXPECT_EQ(kind_for_source(2), "idea");
    const std::vector<std::pair<std::string, ShowCall>> kinds = {
        {"idea", {"telmor.ideas.show", "id"}},
        {"issue", {"telmor.issues.show", "issue"}},
        {"document", {"telmor.documents.show", "document"}},
        {"problem", {"telmor.problems.show", "id"}},
        {"feature", {"telmor.problems.show", "id"}},
    };
    for (const auto& [kind, call] : kinds)
        EXPECT_EQ(show_call_for_kind(kind), call) << kind;
}

TEST(LandingValues, RecordChatMessageCarriesTheRecordIndented) {
    const Json record = {{"id", "ISS-1"}, {"tags", {"a", "b"}}};
    // The title is quoted without escaping its own quotes. The record follows "Context:" as JSON
    // indented by two spaces.
    EXPECT_EQ(record_chat_message("issue", "Add a \"flag\"", "ISS-1", record),
              "I'm working on issue \"Add a \"flag\"\" (ID: ISS-1).\n\nContext:\n{\n"
              "  \"id\": \"ISS-1\",\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ]\n}");
}

TEST(LandingValues, OnlyTheNewestFetchOfAKindApplies) {
    // Each begin hands out a generation for one kind, and only that kind's latest generation is
    // current. The second List begin makes first_list stale, while the Detail fetch begun between
    // them stays current. Counts was never begun, and generation 0 counts as current for it.
    FetchGenerations g;
    const auto first_list = g.begin(FetchKind::List);
    const auto detail = g.begin(FetchKind::Detail);
    const auto second_list = g.begin(FetchKind::List);
    struct Case {
        FetchKind kind;
        std::uint64_t generation;
        bool current;
    };
    const std::vector<Case> cases = {
        {FetchKind::List, first_list, false},
        {FetchKind::List, second_list, true},
        // Another kind's fetch does not supersede this one.
        {FetchKind::Detail, detail, true},
        {FetchKind::Counts, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.is_current(c.kind, c.generation), c.current);
}

}  // namespace
}  // namespace telmor::pages
