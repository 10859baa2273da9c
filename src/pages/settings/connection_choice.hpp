#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/agent_client.hpp"
#include "api/types.hpp"
#include "base/json.hpp"

// The settings page's choice of agent as plain values: what is stored, which client a connect
// installs, and how the status line reads.
namespace telmor::pages::settings {

// What the API Key input shows for a key the agent has stored: never the key itself, only its
// last four characters (none of a short key), so a glance tells which key it is.
std::string masked_key(std::string_view stored_key);

// The key the typed text stands for: the stored key while the input still shows its mask,
// else the typed text trimmed; none when that is empty.
std::optional<std::string> key_to_send(std::string_view key_text,
                                       const std::optional<std::string>& stored_key);

// "agent_url" and "agent_api_key", each a string or null when empty.
Json agent_preferences(std::string_view url_text, const std::optional<std::string>& key);

// The status line after a Save.
std::string save_message(const api::Result<api::ActionResponse>& outcome);

// "settings-msg error" for a failure ("Error", "Cannot", "Connection error"), else success.
const char* message_class(std::string_view message);

}  // namespace telmor::pages::settings
