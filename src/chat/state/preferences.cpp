/*
 * Turns the agent's JSON answers for the initial load into plain values. A missing key or a value
 * of the wrong kind leaves a field absent instead of failing. The helpers member and text give
 * every reader the same rule: a non-object, or a key of another kind, counts as missing, and text
 * can also reject empty strings. redact_preferences walks any JSON recursively and masks
 * secret-looking keys for logging.
 */
#include "chat/state/preferences.hpp"

#include <algorithm>
#include <cctype>

namespace telmor::chat {
namespace {

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// non_empty decides whether "" counts as absent; of the preference fields, only active_project_id
// accepts it.
std::optional<std::string> text(const Json& object, const char* key, bool non_empty) {
    const Json* v = member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    std::string s = v->get<std::string>();
    if (non_empty && s.empty())
        return std::nullopt;
    return s;
}

// The key is taken by value so that a copy can be lowercased. A match anywhere in the key counts,
// so both "API_Key" and "tokenizer" are masked.
bool is_secret_key(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return key.find("key") != std::string::npos || key.find("token") != std::string::npos ||
           key.find("secret") != std::string::npos || key.find("password") != std::string::npos;
}

}  // namespace

Preferences read_preferences(const Json& data) {
    Preferences p;
    p.active_project_id = text(data, "active_project_id", false);
    p.backend_api_key = text(data, "backend_api_key", true);
    p.backend_user_name = text(data, "backend_user_name", true);
    // Entries that are not strings are skipped, and a list left empty leaves roles absent rather
    // than empty.
    if (const Json* roles = member(data, "roles"); roles && roles->is_array()) {
        std::vector<std::string> list;
        for (const auto& r : *roles) {
            if (r.is_string())
                list.push_back(r.get<std::string>());
        }
        if (!list.empty())
            p.roles = std::move(list);
    }
    p.backend_env = text(data, "backend_env", true);
    // Only a JSON boolean counts; the string "true" leaves the field absent.
    if (const Json* v = member(data, "onboarding_completed"); v && v->is_boolean()) {
        p.onboarding_completed = v->get<bool>();
    }
    p.agent_url = text(data, "agent_url", true);
    p.agent_api_key = text(data, "agent_api_key", true);
    return p;
}

Json redact_preferences(const Json& data) {
    if (data.is_object()) {
        Json out = Json::object();
        for (const auto& [key, value] : data.items()) {
            // A secret key's value becomes "***" whole, even when it is an object. A null value is
            // kept as null.
            out[key] =
                is_secret_key(key) && !value.is_null() ? Json("***") : redact_preferences(value);
        }
        return out;
    }
    if (data.is_array()) {
        Json out = Json::array();
        for (const auto& v : data)
            out.push_back(redact_preferences(v));
        return out;
    }
    // Scalars are returned unchanged.
    return data;
}

std::optional<std::vector<ProjectInfo>> read_projects(const std::optional<Json>& data) {
    if (!data)
        return std::nullopt;
    // An answer without a projects array gives no list, while an array with no usable entries
    // gives an empty list, so callers can tell the two apart.
    const Json* list = member(*data, "projects");
    if (!list || !list->is_array())
        return std::nullopt;
    std::vector<ProjectInfo> out;
    for (const auto& entry : *list) {
        auto id = text(entry, "id", false);
        auto name = text(entry, "name", false);
        if (id && name)
            out.push_back({std::move(*id), std::move(*name)});
    }
    return out;
}

std::optional<std::string> project_path_from(const std::optional<Json>& data) {
    if (!data)
        return std::nullopt;
    const Json* repos = member(*data, "repositories");
    if (!repos || !repos->is_array() || repos->empty())
        return std::nullopt;
    // Only the first repository is read. Example: main_checkout "/src/app" with project_root "web"
    // gives "/src/app/web"; an empty or missing root gives the checkout alone.
    const Json& first = repos->front();
    auto checkout = text(first, "main_checkout", false);
    if (!checkout)
        return std::nullopt;
    if (auto root = text(first, "project_root", true))
        return *checkout + "/" + *root;
    return checkout;
}

std::string project_name_for(const std::vector<ProjectInfo>& projects, const std::string& id) {
    for (const auto& p : projects) {
        if (p.id == id)
            return p.name;
    }
    // An unknown id falls back to the id itself, so a name is always available.
    return id;
}

}  // namespace telmor::chat
