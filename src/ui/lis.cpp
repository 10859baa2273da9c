/*
 * Finds one longest strictly increasing subsequence. For each run length it keeps the index of the
 * smallest tail seen so far, found by binary search, and it records for each entry a back-link to
 * its predecessor. The chain from the last tail is then walked back to mark the kept entries.
 */
#include "ui/lis.hpp"

#include <algorithm>

namespace telmor::ui {

std::vector<bool> longest_increasing_run(const std::vector<std::int64_t>& sequence) {
    std::vector<bool> keep(sequence.size(), false);
    // tails[k]: index of the smallest tail of an increasing run of length k + 1.
    std::vector<size_t> tails;
    std::vector<std::int64_t> previous(sequence.size(), -1);
    for (size_t i = 0; i < sequence.size(); ++i) {
        const auto v = sequence[i];
        if (v < 0)
            continue;
        // lower_bound makes an equal value replace a tail rather than extend it, which keeps the
        // run strictly increasing.
        auto pos =
            std::lower_bound(tails.begin(), tails.end(), v,
                             [&](size_t idx, std::int64_t value) { return sequence[idx] < value; });
        if (pos != tails.begin())
            previous[i] = static_cast<std::int64_t>(*(pos - 1));
        if (pos == tails.end()) {
            tails.push_back(i);
        } else {
            *pos = i;
        }
    }
    if (tails.empty())
        return keep;
    // Example: [2, -1, 0, 1, 3] leaves tails as indices [2, 3, 4] and back-links 4→3→2→-1, so
    // indices 2, 3 and 4 are marked.
    for (auto i = static_cast<std::int64_t>(tails.back()); i >= 0;
         i = previous[static_cast<size_t>(i)]) {
        keep[static_cast<size_t>(i)] = true;
    }
    return keep;
}

}  // namespace telmor::ui
