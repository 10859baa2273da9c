#pragma once

#include <string_view>

// The page lives on a URI scheme of its own, so it can load nothing from disk but the assets
// folder, and the host answers its requests in-process.
namespace telmor::platform {

inline constexpr std::string_view kAppScheme = "telmor";
inline constexpr std::string_view kAppOrigin = "telmor://app";
inline constexpr std::string_view kPageUri = "telmor://app/index.html";
inline constexpr std::string_view kPagePath = "/index.html";
// POST target of the page's synchronous event requests (see assets/bridge.js).
inline constexpr std::string_view kEventPath = "/.host/event";

// Scripts from the program's own scheme only (the charting library and the sanitizer too, from
// the assets folder's pinned npm packages), so no remote code and no inline script or inline
// event handler inside inserted HTML ever runs in the page that holds the bridge. Inline styles
// stay allowed: the page sets style attributes, and terminal screens carry them. No frames: a
// framed page would be a second page in the window.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-src 'none'; child-src 'none'";

}  // namespace telmor::platform
