/*
 * Parses a channel's release manifest text into UpdateInfo strictly. The work runs in two passes:
 * while read_json parses, a DuplicateCheck callback records the first known key that appears
 * twice; afterwards the parsed value is walked by helpers that throw ParseFailure on a missing or
 * wrongly typed member. That exception is caught in parse_update_info and turned into the error
 * text. A syntax error is reported first, then a duplicate, then a shape error.
 */
#include "api/update_info.hpp"

#include <fmt/format.h>

#include <array>
#include <set>

#include "base/json_read.hpp"

namespace telmor::api {
namespace {

// Carries an error text from the helpers up to parse_update_info, which catches it, so it never
// leaves this file.
struct ParseFailure {
    std::string text;
};

// Unlike a bare kind name, scalars carry their value: integer 3 gives "integer `3`" and a string
// is dumped with its JSON quotes.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.dump());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        case Json::value_t::string:
            return fmt::format("string {}", value.dump());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// The type error does not name the key: "version": 3 gives "invalid type: integer `3`, expected a
// string".
std::string required_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        throw ParseFailure{fmt::format("missing field `{}`", key)};
    if (!it->is_string())
        throw ParseFailure{fmt::format("invalid type: {}, expected a string", describe(*it))};
    return it->get<std::string>();
}

// Absent and null both give nullopt; any other non-string kind throws.
std::optional<std::string> optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ParseFailure{fmt::format("invalid type: {}, expected a string", describe(*it))};
    return it->get<std::string>();
}

// Only these keys are checked for repeats; a repeated unlisted key passes and the parser keeps its
// last value.
constexpr std::array<const char*, 6> manifest_keys = {"version", "commit",    "commit_short",
                                                      "channel", "published", "assets"};
constexpr std::array<const char*, 2> asset_keys = {"desktop-macos-arm64", "server-macos-arm64"};

bool is_one_of(const std::string& key, auto const& keys) {
    for (const char* k : keys) {
        if (key == k)
            return true;
    }
    return false;
}

// The plain parser keeps the last of two equal keys; a manifest naming a member twice is refused.
class DuplicateCheck {
  public:
    // A depth-1 key is remembered in `root_key_` so that the depth-2 keys that follow are
    // attributed to the member they sit in; only asset keys inside "assets" are checked, and
    // deeper keys are ignored. After the first duplicate nothing more is checked.
    bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
        if (event != Json::parse_event_t::key || !error.empty())
            return true;
        const auto key = parsed.get<std::string>();
        if (depth == 1) {
            root_key_ = key;
            if (is_one_of(key, manifest_keys) && !root_seen_.insert(key).second)
                fail(key);
        } else if (depth == 2 && root_key_ == "assets" && is_one_of(key, asset_keys)) {
            if (!asset_seen_.insert(key).second)
                fail(key);
        }
        return true;
    }
    std::string error;

  private:
    void fail(const std::string& key) { error = fmt::format("duplicate field `{}`", key); }
    std::string root_key_;
    std::set<std::string> root_seen_;
    std::set<std::string> asset_seen_;
};

}  // namespace

std::variant<UpdateInfo, std::string> parse_update_info(std::string_view body) {
    DuplicateCheck duplicates;
    // std::ref makes the parser call this very object, so the error it records can be read here
    // after parsing.
    auto read = read_json(body, std::ref(duplicates));
    if (!read.value)
        return std::move(read.error);
    const Json& document = *read.value;
    // A duplicate fails the manifest even when every member would otherwise read.
    if (!duplicates.error.empty())
        return duplicates.error;
    try {
        if (!document.is_object()) {
            throw ParseFailure{
                fmt::format("invalid type: {}, expected struct UpdateInfo", describe(document))};
        }
        UpdateInfo info;
        info.version = required_text(document, "version");
        info.commit = required_text(document, "commit");
        info.commit_short = required_text(document, "commit_short");
        info.channel = required_text(document, "channel");
        info.published = required_text(document, "published");
        // The assets object itself is required, while each of its two entries is optional.
        auto assets = document.find("assets");
        if (assets == document.end())
            throw ParseFailure{"missing field `assets`"};
        if (!assets->is_object()) {
            throw ParseFailure{
                fmt::format("invalid type: {}, expected struct Assets", describe(*assets))};
        }
        info.assets.desktop_macos_arm64 = optional_text(*assets, "desktop-macos-arm64");
        info.assets.server_macos_arm64 = optional_text(*assets, "server-macos-arm64");
        return info;
    } catch (const ParseFailure& failure) {
        return failure.text;
    }
}

}  // namespace telmor::api
