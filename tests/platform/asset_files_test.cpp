/*
 * Tests the asset helpers through their expected results. `asset_path` must map a request path
 * onto a file under the root "/a", and must return nothing for any request it refuses. The table
 * shows the rules: a leading "/assets" bundle prefix is dropped, percent escapes are decoded, and
 * dot segments, empty segments, encoded separators, NUL and broken escapes are refused. Only
 * listed vendor files, and only png or svg files directly under icons, are served.
 * `media_type_for` is checked against fixed extensions with a fallback, and `find_assets_dir`
 * against the files the page needs.
 */
#include "platform/asset_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace telmor::platform {
namespace {

TEST(AssetPath, MapsRequestPathsUnderTheRoot) {
    struct Case {
        std::string request;
        std::optional<std::string> file;
    };
    // Each row is a request and the file it must map to, where nullopt means refused.
    // Case-insensitive decoding shows in "%64ompurify", which must serve the same file as
    // "dompurify".
    const Case cases[] = {
        {"/bridge.js", "/a/bridge.js"},
        {"/icons/app.png", "/a/icons/app.png"},
        {"/assets/icons/codex.svg", "/a/icons/codex.svg"},  // a bundle path
        {"/assets/../secret", std::nullopt},
        {"/assets/", std::nullopt},
        {"/my%20file.css", "/a/my file.css"},
        {"/%2e%2e/secret", std::nullopt},  // encoded ".."
        {"/../secret", std::nullopt},
        {"/icons/../../secret", std::nullopt},
        {"/./bridge.js", std::nullopt},
        {"/icons//app.png", std::nullopt},   // empty segment
        {"/icons%2fapp.png", std::nullopt},  // encoded separator
        {"/a%5cb", std::nullopt},            // encoded backslash
        {"/a%00b", std::nullopt},            // NUL
        {"/bad%2", std::nullopt},            // cut escape
        {"/bad%zz", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"bridge.js", std::nullopt},  // not absolute
        // What the page loads, and nothing else of the folder.
        {"/index.html", "/a/index.html"},
        {"/vendor/node_modules/dompurify/dist/purify.min.js",
         "/a/vendor/node_modules/dompurify/dist/purify.min.js"},
        {"/vendor/node_modules/d3/dist/d3.min.js", "/a/vendor/node_modules/d3/dist/d3.min.js"},
        {"/vendor/node_modules/%64ompurify/dist/purify.min.js",
         "/a/vendor/node_modules/dompurify/dist/purify.min.js"},
        {"/vendor/package.json", std::nullopt},
        {"/vendor/package-lock.json", std::nullopt},
        {"/vendor/node_modules/dompurify/package.json", std::nullopt},
        {"/vendor/node_modules/dompurify/dist/purify.js", std::nullopt},
        {"/vendor/node_modules/.package-lock.json", std::nullopt},
        {"/vendor/node_modules/d3/dist/d3.min.js/x", std::nullopt},
        {"/vendor/node_modules/dompurify/dist/purify.min.js%00", std::nullopt},
        {"/package-lock.json", std::nullopt},
        {"/README", std::nullopt},
        {"/.gitignore", std::nullopt},
        {"/.hidden.js", std::nullopt},
        {"/icons/app.svg", "/a/icons/app.svg"},
        {"/icons/APP.PNG", "/a/icons/APP.PNG"},
        {"/icons/notes.txt", std::nullopt},
        {"/icons/sub/deep.svg", std::nullopt},
        {"/vendor/viz.js", std::nullopt},
    };
    for (const auto& c : cases) {
        // Every case uses the same root "/a", so each expected file path starts with "/a/".
        const auto got = asset_path("/a", c.request);
        if (c.file) {
            // ASSERT stops this test on failure, so the next line never dereferences an empty
            // optional.
            ASSERT_TRUE(got.has_value()) << c.request;
            EXPECT_EQ(got->string(), *c.file) << c.request;
        } else {
            // gtest evaluates the streamed message only when the expectation fails, that is when
            // `got` holds a value, so `got->string()` is reached only then.
            EXPECT_FALSE(got.has_value()) << c.request << " gave " << got->string();
        }
    }
}

TEST(MediaType, FollowsTheExtensionCaseInsensitively) {
    EXPECT_EQ(media_type_for("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(media_type_for("bridge.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(media_type_for("MAIN.CSS"), "text/css; charset=utf-8");
    EXPECT_EQ(media_type_for("icons/app.svg"), "image/svg+xml");
    EXPECT_EQ(media_type_for("icons/app.png"), "image/png");
    // Only the listed extensions get a text or image type; "archive.tar.gz" and the extensionless
    // "README" both fall back to application/octet-stream.
    EXPECT_EQ(media_type_for("archive.tar.gz"), "application/octet-stream");
    EXPECT_EQ(media_type_for("README"), "application/octet-stream");
}

// The test passes only where the built tree holds the page files, since it checks on disk for
// bridge.js and index.html in the folder found.
TEST(FindAssetsDir, FindsTheFolderHoldingThePage) {
    const auto dir = find_assets_dir();
    EXPECT_TRUE(std::filesystem::exists(dir / "bridge.js")) << dir;
    EXPECT_TRUE(std::filesystem::exists(dir / "index.html")) << dir;
}

}  // namespace
}  // namespace telmor::platform
