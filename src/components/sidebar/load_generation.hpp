#pragma once

#include <cstdint>
#include <map>
#include <string>

// Loads that a newer load of the same thing supersedes: each start takes a number, and only the
// reply of the latest start may be applied. Replies then land in the order the loads began,
// never in the order they happened to arrive.
namespace telmor::components {

class LoadGeneration {
  public:
    std::uint64_t begin() noexcept { return ++latest_; }
    bool is_current(std::uint64_t ticket) const noexcept { return ticket == latest_; }

  private:
    std::uint64_t latest_ = 0;
};

// One generation per key, for loads of several things at once (a session's history).
class KeyedLoadGeneration {
  public:
    std::uint64_t begin(const std::string& key) { return ++latest_[key]; }
    bool is_current(const std::string& key, std::uint64_t ticket) const {
        auto found = latest_.find(key);
        return found != latest_.end() && found->second == ticket;
    }

  private:
    std::map<std::string, std::uint64_t> latest_;
};

}  // namespace telmor::components
