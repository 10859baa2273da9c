/*
 * Plain helpers behind the settings page. They mask a stored API key for display, turn the key
 * input back into the key to send, build the preferences update, and word and class the status
 * line.
 */
#include "pages/settings/connection_choice.hpp"

#include "base/white_space.hpp"

namespace telmor::pages::settings {
namespace {

constexpr std::string_view kMaskDots = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
constexpr std::size_t kShownTail = 4;
// A key shorter than this shows no tail: four characters would be most of it.
constexpr std::size_t kShortKey = 12;

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// Sizes count bytes, so a key under 12 bytes shows only the mask. For a 20-byte ASCII key the tail
// starts at 16, and the last four characters follow the mask. If that byte continues a UTF-8
// character, the start steps back to its lead byte, so no character is split and the tail may be
// longer than four bytes.
std::string masked_key(std::string_view stored_key) {
    std::string mask(kMaskDots);
    if (stored_key.size() < kShortKey)
        return mask;
    std::size_t tail = stored_key.size() - kShownTail;
    while (tail > 0 && is_utf8_continuation(stored_key[tail]))
        --tail;
    mask += stored_key.substr(tail);
    return mask;
}

std::optional<std::string> key_to_send(std::string_view key_text,
                                       const std::optional<std::string>& stored_key) {
    // A text equal to the stored key's mask means the field was left untouched, so the stored key
    // is sent again.
    if (stored_key && !stored_key->empty() && key_text == masked_key(*stored_key))
        return stored_key;
    const auto trimmed = trim_white_space(key_text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

Json agent_preferences(std::string_view url_text, const std::optional<std::string>& key) {
    const auto url = trim_white_space(url_text);
    Json params = Json::object();
    params["agent_url"] = url.empty() ? Json(nullptr) : Json(std::string(url));
    params["agent_api_key"] = key ? Json(*key) : Json(nullptr);
    return params;
}

std::string save_message(const api::Result<api::ActionResponse>& outcome) {
    if (!outcome)
        return "Connection error: " + outcome.error();
    if (outcome.value().success)
        return "Saved";
    // An agent failure without text reads just "Error: ".
    return "Error: " + outcome.value().error.value_or("");
}

const char* message_class(std::string_view message) {
    // The prefixes match save_message's failures and the settings page's "Cannot reach" message.
    if (message.starts_with("Error") || message.starts_with("Cannot") ||
        message.starts_with("Connection error"))
        return "settings-msg error";
    return "settings-msg success";
}

}  // namespace telmor::pages::settings
