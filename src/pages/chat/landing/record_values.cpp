/*
 * Reads values out of untyped JSON records and fetch answers, giving an empty or zero value
 * instead of failing when a key is missing or holds another type. activity_candidates takes at
 * most three objects from one fetch and tags each with its kind under "_type". newest_activity
 * merges candidates from several fetches and keeps the five with the latest sort timestamp.
 * data_of and with_project shape the answers and the parameters of the calls around them.
 */
#include "pages/chat/landing/record_values.hpp"

#include <algorithm>
#include <limits>

#include "util/record_time.hpp"

namespace telmor::pages {

std::string text_at(const Json& record, std::string_view key) {
    // A value that is not an object gives an empty string, the same as a missing key.
    if (!record.is_object())
        return {};
    auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

std::array<unsigned, 3> record_counts_from(const Json& data) {
    std::array<unsigned, 3> counts{0, 0, 0};
    if (!data.is_object())
        return counts;
    const std::array<std::string_view, 3> keys{"problems", "issues", "ideas"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto it = data.find(keys[i]);
        if (it == data.end())
            continue;
        // Unsigned and signed JSON integers are read separately. Values above the unsigned maximum
        // are capped: with a 32-bit unsigned, 5000000000 becomes 4294967295. Negative integers,
        // floats and strings leave the count at 0.
        if (it->is_number_unsigned()) {
            counts[i] = static_cast<unsigned>(std::min<std::uint64_t>(
                it->get<std::uint64_t>(), std::numeric_limits<unsigned>::max()));
        } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
            counts[i] = static_cast<unsigned>(std::min<std::int64_t>(
                it->get<std::int64_t>(), std::numeric_limits<unsigned>::max()));
        }
    }
    return counts;
}

std::optional<std::vector<Json>> array_in(const std::optional<Json>& data, std::string_view key) {
    if (!data || !data->is_object())
        return std::nullopt;
    auto it = data->find(key);
    if (it == data->end() || !it->is_array())
        return std::nullopt;
    return it->get<std::vector<Json>>();
}

std::vector<Json> activity_candidates(const std::optional<Json>& data, std::string_view key,
                                      std::string_view type) {
    std::vector<Json> out;
    if (!data || !data->is_object())
        return out;
    auto it = data->find(key);
    if (it == data->end() || !it->is_array())
        return out;
    // Only the first three entries are looked at, so a skipped non-object still uses up one of the
    // three places.
    for (std::size_t i = 0; i < it->size() && i < 3; ++i) {
        const auto& record = (*it)[i];
        if (!record.is_object())
            continue;
        Json copy = record;
        copy["_type"] = std::string(type);
        out.push_back(std::move(copy));
    }
    return out;
}

std::vector<Json> newest_activity(std::vector<Json> candidates) {
    // Each candidate is paired with its timestamp and original index, so the sort moves only small
    // pairs. The stable sort with a strict greater-than keeps equal times in candidate order:
    // times 5, 9, 5 give 9, then the first 5, then the second 5.
    std::vector<std::pair<std::int64_t, std::size_t>> keys;
    keys.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        keys.emplace_back(util::sort_timestamp(candidates[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Json> out;
    // Candidates are moved out by index, so the by-value input ends with moved-from entries. At
    // most five come back.
    for (std::size_t i = 0; i < keys.size() && i < 5; ++i)
        out.push_back(std::move(candidates[keys[i].second]));
    return out;
}

std::optional<Json> data_of(const api::Result<api::ActionResponse>& answer) {
    if (!answer)
        return std::nullopt;
    return answer.value().data;
}

Json with_project(Json params, const std::string& project_name) {
    if (!project_name.empty())
        params["project"] = project_name;
    return params;
}

}  // namespace telmor::pages
