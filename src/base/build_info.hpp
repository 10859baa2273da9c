#pragma once

#include <cstdint>
#include <string_view>

// Fixed when the program is built. Defined in one generated source (cmake/BuildInfo.cmake), so a
// program linked with another definition carries other values without recompiling its libraries.
namespace telmor::build {

extern const std::string_view version_text;
extern const std::string_view channel;
extern const std::string_view short_commit;
extern const std::int64_t build_time_unix;

}  // namespace telmor::build
