#pragma once

#include <cstdint>
#include <vector>

namespace telmor::ui {

// Marks the entries of `sequence` that form one longest strictly increasing run, ignoring
// negative entries (never marked). The diff keeps those children where they are and moves the
// others, so a reorder costs few moves. O(n log n).
std::vector<bool> longest_increasing_run(const std::vector<std::int64_t>& sequence);

}  // namespace telmor::ui
