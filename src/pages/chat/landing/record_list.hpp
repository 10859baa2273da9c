#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

// What a list tab shows of its fetched records: the status choices, the records that pass the
// status filter in time order, and one page of them. Plain functions over values.
namespace telmor::pages {

inline constexpr std::size_t LIST_PAGE_SIZE = 20;

// Every distinct string status, in the order first seen.
std::vector<std::string> status_choices(const std::vector<Json>& items,
                                        std::string_view status_key);

// "all" keeps everything; any other filter matches a status equal to it ignoring ASCII case.
bool status_matches(std::string_view status, std::string_view filter);

// Positions in `items` of the records that pass the filter, ordered by their time (newest or
// oldest first); records with equal times keep the agent's order.
std::vector<std::size_t> ordered_matches(const std::vector<Json>& items,
                                         std::string_view status_key, std::string_view filter,
                                         bool newest_first);

struct PageSpan {
    std::size_t begin = 0;  // positions into the ordered matches
    std::size_t end = 0;
    std::size_t page_count = 0;
    friend bool operator==(const PageSpan&, const PageSpan&) = default;
};

// Page `page_index` (0-based) of `count` records; empty past the last page.
PageSpan page_span(std::size_t count, std::size_t page_index);

// "status-" and the status lower-cased, blanks turned into "-".
std::string status_class(std::string_view status);

}  // namespace telmor::pages
