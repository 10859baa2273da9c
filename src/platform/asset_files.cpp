/*
 * Maps a request path onto a file under the assets folder by string work alone. asset_path strips
 * the leading slash and an optional "assets/" prefix, then splits on '/'. It percent-decodes each
 * segment with decode_segment and refuses empty, "." and ".." segments. served_to_page then allows
 * only the page's own files, and the remaining segments are joined onto the root. find_assets_dir
 * picks that root, and media_type_for chooses the served type from the extension alone, ignoring
 * case.
 */
#include "platform/asset_files.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace telmor::platform {
namespace {

// Returns -1 for a non-hex character, so the caller can reject the escape; letters count in either
// case.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

// Decodes one path segment; nothing when an escape is broken or yields a separator or NUL.
std::optional<std::string> decode_segment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (size_t i = 0; i < segment.size(); ++i) {
        char c = segment[i];
        if (c == '%') {
            // Two characters must follow '%'. "%4" at the end of the segment (i 0, size 2) fails
            // because 0+2 >= 2, while "%41" (size 3) passes.
            if (i + 2 >= segment.size())
                return std::nullopt;
            const int high = hex_value(segment[i + 1]);
            const int low = hex_value(segment[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // For example "%2F" gives 2*16+15 = 47, which is '/'. The check below then refuses it,
            // so an encoded slash cannot split a segment.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Runs after decoding, so raw and encoded separators and NUL are refused alike.
        if (c == '/' || c == '\\' || c == '\0')
            return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Compares from the last dot and lowercases, so "App.JS" and "d3.min.js" both match ".js". A dot
// at index 0 means a name such as ".js" counts as having no extension.
bool has_extension(std::string_view name, std::initializer_list<std::string_view> extensions) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const auto extension = lowercase(name.substr(dot));
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// What the page loads: the page, its scripts and stylesheets at the top of the folder, the icons
// and the two libraries' built scripts. Nothing else of the folder (the libraries' packages,
// sources and lock files, hidden files) is served.
bool served_to_page(const std::vector<std::string>& segments) {
    static constexpr std::array<std::string_view, 2> kLibraryScripts = {
        "vendor/node_modules/dompurify/dist/purify.min.js",
        "vendor/node_modules/d3/dist/d3.min.js",
    };
    // A hidden first segment is refused. A single segment may only be an .html, .js or .css file.
    if (segments.empty() || segments.front().starts_with('.'))
        return false;
    if (segments.size() == 1)
        return has_extension(segments[0], {".html", ".js", ".css"});
    // Icons are served only exactly one level down, in icons/.
    if (segments.size() == 2 && segments[0] == "icons")
        return !segments[1].starts_with('.') && has_extension(segments[1], {".svg", ".png"});
    // Any other path must equal one of the two library script paths exactly, compared after
    // decoding.
    std::string joined = segments[0];
    for (size_t i = 1; i < segments.size(); ++i)
        joined += "/" + segments[i];
    return std::find(kLibraryScripts.begin(), kLibraryScripts.end(), joined) !=
           kLibraryScripts.end();
}

}  // namespace

std::filesystem::path find_assets_dir() {
    std::error_code error;
    // Reads the running executable's path from /proc. A failure sets error, and the source tree is
    // used instead.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        auto beside = exe.parent_path() / "assets";
        // bridge.js marks that the folder beside the executable holds the page. The error_code
        // overload never throws.
        if (std::filesystem::exists(beside / "bridge.js", error))
            return beside;
    }
    // TELMOR_SOURCE_ASSETS_DIR comes from the build as a compile-time definition.
    return std::filesystem::path(TELMOR_SOURCE_ASSETS_DIR);
}

std::optional<std::filesystem::path> asset_path(const std::filesystem::path& root,
                                                std::string_view request_path) {
    // "" and "icons/app.png" are both refused: a path must start with '/'.
    if (request_path.empty() || request_path.front() != '/')
        return std::nullopt;
    request_path.remove_prefix(1);
    // Icons are named by their path in the bundle ("assets/icons/…"), which the page resolves
    // against its own folder: that first segment names the assets folder itself.
    if (request_path.starts_with("assets/"))
        request_path.remove_prefix(std::string_view("assets/").size());
    std::vector<std::string> segments;
    // substr(0, npos) takes the rest, so the last segment ends the loop. A trailing slash leaves
    // an empty final segment: "/icons/" gives "icons" and then "", which is refused.
    while (true) {
        const auto slash = request_path.find('/');
        const auto raw = request_path.substr(0, slash);
        auto segment = decode_segment(raw);
        // "." and ".." are checked after decoding, so "%2e%2e" is refused as well.
        if (!segment || segment->empty() || *segment == "." || *segment == "..") {
            return std::nullopt;
        }
        segments.push_back(std::move(*segment));
        if (slash == std::string_view::npos)
            break;
        request_path.remove_prefix(slash + 1);
    }
    if (!served_to_page(segments))
        return std::nullopt;
    // The result is the root joined with the vetted segments only.
    auto result = root;
    for (const auto& segment : segments)
        result /= segment;
    return result;
}

std::string_view media_type_for(const std::filesystem::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // extension() keeps the dot and starts at the last dot, so "d3.min.js" gives ".js".
    // Lowercasing lets ".PNG" match.
    auto extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [suffix, type] : kTypes) {
        if (suffix == extension)
            return type;
    }
    // Used for a file with no extension or with one missing from the table.
    return "application/octet-stream";
}

}  // namespace telmor::platform
