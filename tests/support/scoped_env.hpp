#pragma once

#include <cstddef>
#include <string>

namespace telmor::test {

// Sets or unsets one environment variable for a scope, restoring the old value (or its absence)
// after.
class ScopedEnv {
  public:
    // A null `value` unsets the variable.
    ScopedEnv(std::string name, const char* value);
    ScopedEnv(std::string name, const std::string& value)
        : ScopedEnv(std::move(name), value.c_str()) {}
    ScopedEnv(std::string name, std::nullptr_t)
        : ScopedEnv(std::move(name), static_cast<const char*>(nullptr)) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace telmor::test
