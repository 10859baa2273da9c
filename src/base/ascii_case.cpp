/*
 * Searches text for part with std::search, comparing each pair of bytes after std::tolower.
 */
#include "base/ascii_case.hpp"

#include <algorithm>
#include <cctype>

namespace telmor {

bool contains_ignoring_case(std::string_view text, std::string_view part) noexcept {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               // The cast to unsigned char keeps bytes above 0x7f from reaching std::tolower as
               // negative values.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

}  // namespace telmor
