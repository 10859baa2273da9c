#pragma once

#include <string>
#include <utility>
#include <vector>

// An element's attributes or styles as the page holds them: name-value pairs in the order they
// were first set.
namespace telmor::ui {

using NameValuePairs = std::vector<std::pair<std::string, std::string>>;

inline void set_pair(NameValuePairs& pairs, const std::string& name, const std::string& value) {
    for (auto& [n, v] : pairs) {
        if (n == name) {
            v = value;
            return;
        }
    }
    pairs.emplace_back(name, value);
}

inline void erase_pair(NameValuePairs& pairs, const std::string& name) {
    std::erase_if(pairs, [&](const auto& p) { return p.first == name; });
}

}  // namespace telmor::ui
