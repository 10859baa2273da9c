#pragma once

#include <cstdint>
#include <functional>
#include <map>

// Loads that a newer load of the same thing supersedes: each start takes a number, and only the
// reply of the latest start may be applied. Replies then land in the order the loads began,
// never in the order they happened to arrive.
namespace telmor {

class LoadGeneration {
  public:
    std::uint64_t begin() noexcept { return ++latest_; }
    bool is_current(std::uint64_t ticket) const noexcept { return ticket == latest_; }

  private:
    std::uint64_t latest_ = 0;
};

// One generation per key, for loads of several things at once (a session's history, the landing
// view's fetch kinds). A key never begun is at generation 0, which begin() never hands out.
template <typename Key, typename Compare = std::less<>>
class KeyedLoadGeneration {
  public:
    std::uint64_t begin(const Key& key) { return ++latest_[key]; }
    template <typename K>
    bool is_current(const K& key, std::uint64_t ticket) const {
        auto found = latest_.find(key);
        return ticket == (found == latest_.end() ? 0 : found->second);
    }

  private:
    std::map<Key, std::uint64_t, Compare> latest_;
};

}  // namespace telmor
