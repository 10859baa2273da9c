#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "base/log/logger.hpp"

namespace telmor::log {

// Writes one coloured line per event: timestamp, level, target, message, fields.
// Colours are always on, whatever the terminal or NO_COLOR say.
class ConsoleLayer : public Layer {
  public:
    explicit ConsoleLayer(std::FILE* out = stderr) : out_(out) {}
    void on_event(const Event& event) override;

    static std::string format(const Event& event);

  private:
    std::FILE* out_;
    std::mutex mutex_;
};

}  // namespace telmor::log
