/*
 * Plain functions that decide what a list tab shows. They produce the status choices for the
 * filter menu, the positions of matching records sorted by time, the window of one page, and a CSS
 * class for a status. ordered_matches returns positions into the items vector it was given, so its
 * result only makes sense against that same vector. page_span then works on the count of those
 * positions, not on the count of items.
 */
#include "pages/chat/landing/record_list.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "pages/chat/landing/record_values.hpp"
#include "util/record_time.hpp"

namespace telmor::pages {
namespace {

// Only the ASCII letters A to Z are changed; every other byte passes through, whatever the locale.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<std::string> status_choices(const std::vector<Json>& items,
                                        std::string_view status_key) {
    std::vector<std::string> out;
    // Records that are not objects, and statuses that are not strings, are skipped. For example,
    // the statuses open, closed, open give [open, closed].
    std::set<std::string, std::less<>> seen;
    for (const auto& item : items) {
        if (!item.is_object())
            continue;
        auto it = item.find(status_key);
        if (it == item.end() || !it->is_string())
            continue;
        const auto& status = it->get_ref<const std::string&>();
        if (seen.insert(status).second)
            out.push_back(status);
    }
    return out;
}

bool status_matches(std::string_view status, std::string_view filter) {
    // Only the exact lower-case "all" keeps everything. "ALL" is compared like any other status.
    if (filter == "all")
        return true;
    // Equal length is checked first, so the loop below never reads past either string.
    if (status.size() != filter.size())
        return false;
    for (std::size_t i = 0; i < status.size(); ++i) {
        if (ascii_lower(status[i]) != ascii_lower(filter[i]))
            return false;
    }
    return true;
}

std::vector<std::size_t> ordered_matches(const std::vector<Json>& items,
                                         std::string_view status_key, std::string_view filter,
                                         bool newest_first) {
    // The time of each record is read once: parsing it inside the comparison would cost
    // n log n parses on every change of a 10000-record list.
    std::vector<std::pair<std::int64_t, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (status_matches(text_at(items[i], status_key), filter))
            keyed.emplace_back(util::sort_timestamp(items[i]), i);
    }
    // Two comparators are used, rather than sorting once and reversing, so that stable_sort keeps
    // ties in the agent's order in both directions.
    if (newest_first) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<std::size_t> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed)
        out.push_back(k.second);
    return out;
}

PageSpan page_span(std::size_t count, std::size_t page_index) {
    PageSpan span;
    // This rounds up: 41 records make 3 pages, and 0 records make 0 pages.
    span.page_count = (count + LIST_PAGE_SIZE - 1) / LIST_PAGE_SIZE;
    // Any index past the last page gives an empty span at the end. With 0 records, every page
    // gives {0, 0, 0}.
    if (page_index >= span.page_count)
        return {count, count, span.page_count};
    span.begin = page_index * LIST_PAGE_SIZE;
    // The last page can be short: page 2 of 41 records is 40 to 41.
    span.end = std::min(count, span.begin + LIST_PAGE_SIZE);
    return span;
}

std::string status_class(std::string_view status) {
    std::string out = "status-";
    for (char c : status)
        out += c == ' ' ? '-' : ascii_lower(c);
    return out;
}

}  // namespace telmor::pages
