#pragma once

#include <cstdint>
#include <string>

namespace telmor::components {

// How old the build is, in the coarsest unit that fits: "just now", "{}m ago", "{}h ago" or
// "{}d ago". A clock earlier than the build reads as "just now".
std::string build_age_text(std::int64_t now_unix_secs, std::int64_t build_unix_secs);

}  // namespace telmor::components
