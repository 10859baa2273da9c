#pragma once

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace telmor::updater {

// File name of the agent executable of a channel: "telmor" for production, else "telmor-<channel>".
std::string channel_binary_name(std::string_view channel);

// Name of the app bundle of a channel.
std::string_view channel_app_name(std::string_view channel);

// A manifest text that becomes one component of a path on this machine must be a plain name:
// not empty, not "." or "..", and without "/" or NUL. `what` names the field in the failure.
util::Result<void> check_plain_name(std::string_view what, std::string_view text);

}  // namespace telmor::updater
