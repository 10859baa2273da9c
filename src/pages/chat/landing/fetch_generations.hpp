#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace telmor::pages {

// The landing view's fetches, each kind with its own count.
enum class FetchKind : std::size_t { Counts, Activity, Tree, List, Detail };

// A fetch's answer is applied only while it is the newest fetch of its kind: the answer of a
// superseded fetch (a tab, filter or record left before it came) is dropped, however late.
class FetchGenerations {
  public:
    std::uint64_t begin(FetchKind kind) { return ++latest_[index(kind)]; }
    bool current(FetchKind kind, std::uint64_t generation) const {
        return latest_[index(kind)] == generation;
    }

  private:
    static std::size_t index(FetchKind kind) { return static_cast<std::size_t>(kind); }
    std::array<std::uint64_t, 5> latest_{};
};

}  // namespace telmor::pages
