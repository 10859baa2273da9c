#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Where the page's files come from and how a request path maps onto them. Plain functions over
// values: the URI scheme handler does the I/O.
namespace telmor::platform {

// The "assets" folder beside the running executable when it holds the page, else the source
// tree's (a program run from where it was built during development).
std::filesystem::path find_assets_dir();

// The file under `root` that a request path such as "/icons/app.png" names, or nothing when the
// path is malformed or would leave `root` ("..", ".", empty or encoded separators, NUL bytes),
// or names a file the page does not load: only the scripts, stylesheets and pages at the top of
// the folder, the images in icons/ and the libraries' two built scripts under vendor/ are served.
// Percent escapes are decoded.
std::optional<std::filesystem::path> asset_path(const std::filesystem::path& root,
                                                std::string_view request_path);

// The media type served for a file name; unknown extensions are plain bytes.
std::string_view media_type_for(const std::filesystem::path& file);

}  // namespace telmor::platform
