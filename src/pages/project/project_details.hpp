#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

// The project as the overview page shows it, read leniently from "telmor.project.show".
namespace telmor::pages::project {

struct RepoInfo {
    std::string name;
    std::string remote_url;
    std::string main_checkout;
    std::string default_branch;
    friend bool operator==(const RepoInfo&, const RepoInfo&) = default;

    // None when "name" is not a string; other fields default when missing or mistyped.
    static std::optional<RepoInfo> from_json(const Json& value);
};

struct ProjectDetails {
    std::string id;
    std::string name;
    std::string created;
    std::vector<RepoInfo> repositories;
    std::uint64_t repo_count = 0;  // as the agent reports it, not the list's length
    friend bool operator==(const ProjectDetails&, const ProjectDetails&) = default;

    // Never fails: a value that is not an object gives all defaults.
    static ProjectDetails from_json(const Json& value);
};

}  // namespace telmor::pages::project
