#pragma once

#include <cstddef>
#include <string_view>

namespace telmor::testing {

// How many times `part` occurs in `text`, without overlaps.
inline std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

}  // namespace telmor::testing
