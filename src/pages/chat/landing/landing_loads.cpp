/*
 * Coroutines that fetch the landing view's data from the agent and write it into the shared
 * LandingState signals. Each takes its arguments by value, so they live in the coroutine frame
 * across every suspension. Each awaits one or two agent actions and then asks state.generations
 * whether its generation is still current for its FetchKind. If it is not, a newer fetch of that
 * kind has begun and the task returns without writing. The list and detail loads finish by
 * clearing tab_loading or detail_loading.
 */
#include "pages/chat/landing/landing_loads.hpp"

#include <utility>
#include <vector>

#include "pages/chat/landing/record_values.hpp"

namespace telmor::pages {
namespace {

// Parameters are built before any co_await: g++ 12 miscompiles braced lists that span a
// suspension.
Json limit_params(int limit, const std::string& project) {
    Json params = Json::object();
    params["limit"] = limit;
    return with_project(std::move(params), project);
}

}  // namespace

rt::Task<void> load_record_counts(api::AgentClient client, std::string project, LandingState state,
                                  std::uint64_t generation) {
    // The counters are asked for with the project alone and no limit.
    Json params = with_project(Json::object(), project);
    auto answer = co_await client.action("telmor.stats.artifacts", std::move(params));
    if (!state.generations->is_current(FetchKind::Counts, generation))
        co_return;
    // When data_of yields nothing, record_counts is left untouched, so the previous counters stay
    // on screen.
    if (auto data = data_of(answer))
        state.record_counts.set(record_counts_from(*data));
}

rt::Task<void> load_recent_activity(api::AgentClient client, std::string project,
                                    LandingState state, std::uint64_t generation) {
    Json params = limit_params(5, project);
    // params is copied here, not moved, because the issues call below reuses it.
    auto problems = co_await client.action("telmor.problems.list", params);
    auto candidates = activity_candidates(data_of(problems), "problems", "problem");
    auto issues = co_await client.action("telmor.issues.list", std::move(params));
    auto more = activity_candidates(data_of(issues), "issues", "issue");
    candidates.insert(candidates.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
    // There is only one check, after both calls. A generation that goes stale during the first
    // call still leads to the second call, but nothing is written.
    if (!state.generations->is_current(FetchKind::Activity, generation))
        co_return;
    state.recent_activity.set(newest_activity(std::move(candidates)));
}

rt::Task<void> load_nav_tree(api::AgentClient client, std::string project, LandingState state,
                             std::uint64_t generation) {
    // params is copied into the first call and moved into the second.
    Json params = limit_params(100, project);
    auto documents = co_await client.action("telmor.documents.list", params);
    // Checking between the two calls lets the documents list land even if the features fetch later
    // goes stale. A stale first answer also skips the features call altogether.
    if (!state.generations->is_current(FetchKind::Tree, generation))
        co_return;
    // An answer with data but no "documents" array replaces the tree with an empty list; only a
    // failed call keeps the old one.
    if (auto data = data_of(documents))
        state.document_list.set(array_in(data, "documents").value_or(std::vector<Json>{}));
    auto features = co_await client.action("telmor.features.list", std::move(params));
    if (!state.generations->is_current(FetchKind::Tree, generation))
        co_return;
    if (auto data = data_of(features))
        state.feature_list.set(array_in(data, "features").value_or(std::vector<Json>{}));
}

rt::Task<void> load_tab_items(api::AgentClient client, std::string project, unsigned tab,
                              LandingState state, std::uint64_t generation) {
    // The tab is 1-based. For tab 0, tab - 1 wraps to the largest unsigned value, so at() throws
    // std::out_of_range. For example, tab 2 reads the Issues row.
    const auto& row = LANDING_TABS.at(tab - 1);
    // The whole list is fetched at once; paging happens in the view through page_span.
    Json params = limit_params(10000, project);
    std::string action(row.list_action);
    auto answer = co_await client.action(std::move(action), std::move(params));
    if (!state.generations->is_current(FetchKind::List, generation))
        co_return;
    std::vector<Json> items;
    std::optional<std::string> error;
    // There are three outcomes: a transport failure carries its own error text; an answer marked
    // unsuccessful uses its error or "Unknown error"; a success takes the tab's array.
    if (!answer) {
        error = answer.error();
    } else if (!answer.value().success) {
        error = answer.value().error.value_or("Unknown error");
    } else {
        items = array_in(answer.value().data, row.list_key).value_or(std::vector<Json>{});
    }
    // All three signals are written on every path, so a failure also clears the rows of an earlier
    // answer.
    state.tab_items.set(std::move(items));
    state.tab_error.set(std::move(error));
    state.tab_loading.set(false);
}

rt::Task<void> load_record_detail(api::AgentClient client, ShowCall call, std::string id,
                                  LandingState state, std::uint64_t generation) {
    Json params = Json::object();
    // The parameter name comes from the ShowCall: "issue" for issues, "id" for problems and ideas.
    params[std::string(call.param)] = id;
    std::string action(call.action);
    auto answer = co_await client.action(std::move(action), std::move(params));
    if (!state.generations->is_current(FetchKind::Detail, generation))
        co_return;
    // Each branch writes only record_detail or only detail_error, and detail_loading is cleared
    // afterwards either way.
    if (!answer) {
        state.detail_error.set(answer.error());
    } else if (answer.value().success) {
        state.record_detail.set(answer.value().data);
    } else {
        state.detail_error.set(answer.value().error.value_or("Unknown error"));
    }
    state.detail_loading.set(false);
}

}  // namespace telmor::pages
