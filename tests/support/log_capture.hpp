#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/logger.hpp"

namespace telmor::test {

// Records every event logged while it lives (at any level: it widens the filter to trace).
class LogCapture {
  public:
    struct Entry {
        log::Level level;
        std::string target;
        std::string message;
        std::vector<log::Field> fields;
        std::string field(const std::string& name) const;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const;
    // The messages, in order, of the events whose message starts with `prefix`.
    std::vector<std::string> messages(const std::string& prefix = "") const;
    bool contains(const std::string& message_prefix) const {
        return !messages(message_prefix).empty();
    }

  private:
    class Layer;
    std::shared_ptr<Layer> layer_;
};

}  // namespace telmor::test
