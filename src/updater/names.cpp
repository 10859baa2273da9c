/*
 * Maps a release channel to the agent binary name and the app bundle name, and checks that
 * manifest text can serve as a single path component.
 */
#include "updater/names.hpp"

#include <fmt/format.h>

namespace telmor::updater {

std::string channel_binary_name(std::string_view channel) {
    if (channel == "production")
        return "telmor";
    // Any channel other than production gets a suffix: "nightly" gives "telmor-nightly".
    return fmt::format("telmor-{}", channel);
}

std::string_view channel_app_name(std::string_view channel) {
    if (channel == "nightly")
        return "Telmor Nightly.app";
    if (channel == "preview")
        return "Telmor Preview.app";
    // Channels other than nightly and preview, production included, share this bundle name.
    return "Telmor.app";
}

util::Result<void> check_plain_name(std::string_view what, std::string_view text) {
    const bool plain = !text.empty() && text != "." && text != ".." &&
                       text.find('/') == std::string_view::npos &&
                       text.find('\0') == std::string_view::npos;
    if (plain)
        return {};
    // The text may hold anything; show it escaped so the message stays one readable line.
    std::string shown;
    for (char c : text) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    return util::fail(fmt::format("Release {} \"{}\" is not a plain name", what, shown));
}

}  // namespace telmor::updater
