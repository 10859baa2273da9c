#pragma once

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace telmor::platform {

// Those of `families` that an installed font has as a family name (fontconfig's list).
std::vector<std::string> installed_font_families(const std::vector<std::string>& families);

// The same on a thread of its own, so that reading the font configuration overlaps the window's
// start. The future waits for the thread when it is destroyed.
std::future<std::vector<std::string>> start_installed_font_query(std::vector<std::string> families);

// The installed family the desktop's interface font (GTK's font setting) resolves to, e.g.
// "DejaVu Sans" for "Sans 10"; nullopt when it resolves to none. GTK must be initialised.
std::optional<std::string> desktop_font_family();

}  // namespace telmor::platform
