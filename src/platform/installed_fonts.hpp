#pragma once

#include <future>
#include <string>
#include <vector>

namespace telmor::platform {

// Those of `families` that an installed font has as a family name (fontconfig's list).
std::vector<std::string> installed_font_families(const std::vector<std::string>& families);

// The same on a thread of its own, so that reading the font configuration overlaps the window's
// start. The future waits for the thread when it is destroyed.
std::future<std::vector<std::string>> start_installed_font_query(std::vector<std::string> families);

}  // namespace telmor::platform
