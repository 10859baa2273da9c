/*
 * Holds the onboarding gate's plain logic: the fixed role list, the two field checks on trimmed
 * input, role toggling, the step-dot classes and the preferences payload.
 */
#include "pages/onboarding/onboarding_steps.hpp"

#include <algorithm>

#include "base/white_space.hpp"

namespace telmor::pages::onboarding {

const std::vector<RoleInfo>& roles_offered() {
    // Built on first call and kept for the program's life, so returned references stay valid.
    static const std::vector<RoleInfo> roles{
        {"developer", "Developer", "\u2328", "Code, debug, ship"},
        {"product", "Product Manager", "\u25CE", "Roadmaps, priorities"},
        {"designer", "Designer", "\u25C7", "UI, UX, prototypes"},
        {"ops", "Ops / DevOps", "\u2699", "Infrastructure, deploy"},
        {"marketing", "Marketing", "\u25C8", "Launches, content"},
        {"leadership", "Leadership", "\u25B3", "Strategy, oversight"},
    };
    return roles;
}

std::optional<std::string> check_name(std::string_view name) {
    if (trim_white_space(name).empty())
        return "Please enter your name";
    return std::nullopt;
}

std::optional<std::string> check_email(std::string_view email) {
    const auto trimmed = trim_white_space(email);
    if (trimmed.empty())
        return "Please enter your email";
    // Only an at sign and a full stop anywhere are required: "a@b" fails, "a.b@c" passes.
    if (trimmed.find('@') == std::string_view::npos || trimmed.find('.') == std::string_view::npos)
        return "Please enter a valid email";
    return std::nullopt;
}

std::vector<std::string> toggle_role(std::vector<std::string> chosen, std::string_view id) {
    if (std::find(chosen.begin(), chosen.end(), id) != chosen.end()) {
        // Erases every copy of the id, not just the first.
        std::erase(chosen, id);
    } else {
        chosen.emplace_back(id);
    }
    return chosen;
}

const char* step_dot_class(int dot, Step current) {
    // Steps count 0, 1, 2 in order: on Email, dot 0 is done, dot 1 active and dot 2 plain.
    const int now = static_cast<int>(current);
    if (dot < now)
        return "step-dot done";
    if (dot == now)
        return "step-dot active";
    return "step-dot";
}

Json saved_preferences(std::string_view name, std::string_view email,
                       const std::vector<std::string>& roles) {
    // Name and e-mail are stored trimmed, matching what the checks accepted.
    return Json{{"display_name", std::string(trim_white_space(name))},
                {"email", std::string(trim_white_space(email))},
                {"roles", roles},
                {"onboarding_completed", true}};
}

}  // namespace telmor::pages::onboarding
