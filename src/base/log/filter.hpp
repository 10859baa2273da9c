#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/log/level.hpp"

namespace telmor::log {

// A level filter of the form "<default level>,<target>=<level>,...".
// A target directive applies to the target itself and to every target below it ("a" covers "a::b").
class Filter {
  public:
    static constexpr std::string_view fallback_text = "info,telmor_client=debug";

    // Parses `text`; an unparsable text yields nothing.
    static std::optional<Filter> parse(std::string_view text);
    // The value of the environment variable, or the fallback when it is unset or unparsable.
    static Filter from_env_value(const char* value);

    bool enabled(Level level, std::string_view target) const;
    // The most verbose level any directive allows: a quick first test for callers.
    int max_level() const;
    const std::string& text() const { return text_; }

  private:
    void set_directive(std::string_view target, int level);

    struct Directive {
        std::string target;
        int level;
    };
    int default_level_ = static_cast<int>(Level::Info);
    std::vector<Directive> directives_;  // longest target first
    std::string text_;
};

}  // namespace telmor::log
