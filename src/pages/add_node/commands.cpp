/*
 * Builds the text the add-node page shows and copies: shell_word quotes one value as a single
 * shell argument, pair_command joins two such words into the pairing command, and clipboard_script
 * wraps text in a JSON string literal inside a page script call.
 */
#include "pages/add_node/commands.hpp"

#include "base/json.hpp"

namespace telmor::pages::add_node {
namespace {

bool is_plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./:@%+=,").find(c) != std::string_view::npos;
}

}  // namespace

std::string shell_word(std::string_view value) {
    // An empty value is never plain, so it becomes '' and still counts as one argument; "it's"
    // becomes 'it'\''s'.
    bool plain = !value.empty();
    for (char c : value)
        plain = plain && is_plain(c);
    if (plain)
        return std::string(value);
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string pair_command(std::string_view code, std::string_view backend_url) {
    return "telmor node pair --code " + shell_word(code) + " --backend-url " +
           shell_word(backend_url);
}

std::string clipboard_script(std::string_view text) {
    // Invalid UTF-8 becomes U+FFFD instead of failing the copy.
    const auto literal =
        Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return "navigator.clipboard.writeText(" + literal + ")";
}

}  // namespace telmor::pages::add_node
