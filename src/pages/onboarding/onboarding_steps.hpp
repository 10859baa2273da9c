#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

// The onboarding gate's steps, its checks and the roles it offers, as plain values.
namespace telmor::pages::onboarding {

enum class Step { Name, Email, Roles };

struct RoleInfo {
    const char* id;  // stored in the preferences
    const char* label;
    const char* icon;
    const char* description;
};
// In display order.
const std::vector<RoleInfo>& roles_offered();

// The error line for the name step, none when the name may pass.
std::optional<std::string> check_name(std::string_view name);
// The error line for the e-mail step: blank, or without an at sign or a full stop.
std::optional<std::string> check_email(std::string_view email);
// The roles with `id` removed when chosen, else appended at the end.
std::vector<std::string> toggle_role(std::vector<std::string> chosen, std::string_view id);
// "step-dot done" / "step-dot active" / "step-dot" for the dot of `dot` (0 to 2).
const char* step_dot_class(int dot, Step current);
// The one preference update of a finished onboarding.
Json saved_preferences(std::string_view name, std::string_view email,
                       const std::vector<std::string>& roles);

}  // namespace telmor::pages::onboarding
