#pragma once

#include <cstddef>

#include "base/load_generation.hpp"

namespace telmor::pages {

// The landing view's fetches, each kind with its own count: a fetch's answer is applied only
// while it is the newest fetch of its kind, so the answer of a superseded fetch (a tab, filter or
// record left before it came) is dropped, however late.
enum class FetchKind : std::size_t { Counts, Activity, Tree, List, Detail };
using FetchGenerations = KeyedLoadGeneration<FetchKind>;

}  // namespace telmor::pages
