#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "base/json.hpp"

// Reading the agent's untyped product records and the answers of the landing view's fetches.
namespace telmor::pages {

// The value under `key` when it is a string, else "" (a missing key, another type, not an object).
std::string text_at(const Json& record, std::string_view key);

// Open problems, open issues and ideas from the stats answer's data; 0 for a missing key or a
// value that is not a non-negative integer.
std::array<unsigned, 3> record_counts_from(const Json& data);

// The array under `key` in an answer's data, when there is one.
std::optional<std::vector<Json>> array_in(const std::optional<Json>& data, std::string_view key);

// Up to three records of one recent-activity fetch, each marked with its "_type"; entries that
// are not objects are skipped, since they cannot carry the mark.
std::vector<Json> activity_candidates(const std::optional<Json>& data, std::string_view key,
                                      std::string_view type);
// The five newest of the candidates, newest first; equal times keep their order.
std::vector<Json> newest_activity(std::vector<Json> candidates);

// The data of an answer that carries some, whatever its success flag; none for a failed call.
std::optional<Json> data_of(const api::Result<api::ActionResponse>& answer);

// Parameters with the active project's name under "project", left out when the name is empty.
Json with_project(Json params, const std::string& project_name);

}  // namespace telmor::pages
