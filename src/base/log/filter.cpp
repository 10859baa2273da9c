/*
 * Parses a comma-separated filter text into a default level and per-target directives, rejecting
 * the whole text if any part is bad, and answers whether a level and target pass. Directives are
 * kept longest target first, so enabled can stop at the first directive that covers the target.
 */
#include "base/log/filter.hpp"

#include <algorithm>
#include <cctype>

#include "base/white_space.hpp"

namespace telmor::log {
namespace {

bool valid_target(std::string_view t) {
    if (t.empty())
        return false;
    return std::all_of(t.begin(), t.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
    });
}

// A directive covers a target that equals it or continues with "::" right after it: "net" covers
// "net::tls" but not "network".
bool covers(std::string_view directive, std::string_view target) {
    if (target.size() < directive.size() || target.substr(0, directive.size()) != directive)
        return false;
    return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
    Filter filter;
    filter.text_ = std::string(text);
    bool saw_default = false;
    bool saw_any = false;
    std::string_view rest = text;
    while (true) {
        auto comma = rest.find(',');
        std::string_view part = trim_white_space(rest.substr(0, comma));
        // Empty parts, as in "info,,net=debug" or a trailing comma, are skipped; a text made only
        // of them fails at the saw_any check.
        if (!part.empty()) {
            saw_any = true;
            auto eq = part.find('=');
            if (eq == std::string_view::npos) {
                // A bare level sets the default; a bare target enables everything for it.
                if (auto level = parse_level(part)) {
                    // A second bare level makes the whole text unparsable.
                    if (saw_default)
                        return std::nullopt;
                    filter.default_level_ = *level;
                    saw_default = true;
                } else if (valid_target(part)) {
                    filter.set_directive(part, static_cast<int>(Level::Trace));
                } else {
                    return std::nullopt;
                }
            } else {
                auto target = trim_white_space(part.substr(0, eq));
                auto level = parse_level(trim_white_space(part.substr(eq + 1)));
                if (!valid_target(target) || !level)
                    return std::nullopt;
                filter.set_directive(target, *level);
            }
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    if (!saw_any)
        return std::nullopt;
    // Most specific directive first.
    std::stable_sort(
        filter.directives_.begin(), filter.directives_.end(),
        [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
    // The sort is stable, so targets of equal length keep the order they were first named; two
    // distinct targets of one length can never cover the same target, so that order does not
    // change any result.
    return filter;
}

Filter Filter::from_env_value(const char* value) {
    if (value != nullptr) {
        if (auto parsed = parse(value))
            return *parsed;
    }
    return *parse(fallback_text);
}

void Filter::set_directive(std::string_view target, int level) {
    // A target named twice takes its last level.
    for (auto& d : directives_) {
        if (d.target == target) {
            d.level = level;
            return;
        }
    }
    directives_.push_back({std::string(target), level});
}

// With "warn,net=info,net::tls=trace", a Debug event for net::tls::hs first meets net::tls and
// passes. A directive at level off (0) rejects every level, since each level is at least 1.
bool Filter::enabled(Level level, std::string_view target) const {
    for (const auto& d : directives_) {
        if (covers(d.target, target))
            return static_cast<int>(level) <= d.level;
    }
    return static_cast<int>(level) <= default_level_;
}

int Filter::max_level() const {
    int max = default_level_;
    for (const auto& d : directives_)
        max = std::max(max, d.level);
    return max;
}

}  // namespace telmor::log
