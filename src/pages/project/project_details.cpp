/*
 * Parses the agent's project JSON into ProjectDetails and its RepoInfo entries, putting defaults
 * in place of missing or mistyped fields instead of failing. The project parser calls the
 * repository parser once for each array item, and both read text through string_at.
 */
#include "pages/project/project_details.hpp"

namespace telmor::pages::project {
namespace {

// Gives none both when the key is absent and when it holds a non-string, so a number under "name"
// counts as missing.
std::optional<std::string> string_at(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

std::optional<RepoInfo> RepoInfo::from_json(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    auto name = string_at(value, "name");
    if (!name)
        return std::nullopt;
    return RepoInfo{
        std::move(*name),
        string_at(value, "remote_url").value_or(""),
        string_at(value, "main_checkout").value_or(""),
        string_at(value, "default_branch").value_or("main"),
    };
}

ProjectDetails ProjectDetails::from_json(const Json& value) {
    ProjectDetails details;
    if (!value.is_object())
        return details;
    details.id = string_at(value, "id").value_or("");
    details.name = string_at(value, "name").value_or("");
    // Prefers the relative text. value_or still evaluates the fallback lookup even when the
    // relative text is present.
    details.created = string_at(value, "created_at_relative")
                          .value_or(string_at(value, "created_at").value_or(""));
    auto repos = value.find("repositories");
    if (repos != value.end() && repos->is_array()) {
        for (const auto& item : *repos) {
            // Items without a string name are dropped, so the list can be shorter than the array.
            if (auto repo = RepoInfo::from_json(item))
                details.repositories.push_back(std::move(*repo));
        }
    }
    auto count = value.find("repo_count");
    // Only non-negative integers are taken; -3 or 2.5 leaves repo_count at 0.
    if (count != value.end() && count->is_number_integer() &&
        (count->is_number_unsigned() || count->get<std::int64_t>() >= 0))
        details.repo_count = count->get<std::uint64_t>();
    return details;
}

}  // namespace telmor::pages::project
