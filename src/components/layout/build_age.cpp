/*
 * Turns the seconds between a build time and now into a short age label, dividing by whole units;
 * 7,300 seconds gives "2h ago".
 */
#include "components/layout/build_age.hpp"

namespace telmor::components {

std::string build_age_text(std::int64_t now_unix_secs, std::int64_t build_unix_secs) {
    const std::int64_t age = now_unix_secs > build_unix_secs ? now_unix_secs - build_unix_secs : 0;
    if (age < 60)
        return "just now";
    if (age < 3600)
        return std::to_string(age / 60) + "m ago";
    if (age < 86400)
        return std::to_string(age / 3600) + "h ago";
    return std::to_string(age / 86400) + "d ago";
}

}  // namespace telmor::components
