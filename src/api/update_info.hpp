#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace telmor::api {

// Download locations of one release; absent or null both mean none.
struct Assets {
    std::optional<std::string> desktop_macos_arm64;  // "desktop-macos-arm64"
    std::optional<std::string> server_macos_arm64;   // "server-macos-arm64"
    friend bool operator==(const Assets&, const Assets&) = default;
};

// A channel's release manifest, "latest.json".
struct UpdateInfo {
    std::string version;
    std::string commit;
    std::string commit_short;
    std::string channel;
    std::string published;
    Assets assets;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// Strict reading: every member of UpdateInfo is required, none may appear twice, other
// members are ignored, nothing but whitespace may follow. Yields the manifest or the error text.
std::variant<UpdateInfo, std::string> parse_update_info(std::string_view body);

}  // namespace telmor::api
