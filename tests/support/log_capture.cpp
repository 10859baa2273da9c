/*
 * Collects log events for a test: the constructor widens the global filter to trace and registers
 * a layer that appends each event under a mutex, and the destructor unregisters it. entries()
 * copies the list under the same lock.
 */
#include "support/log_capture.hpp"

namespace telmor::test {

class LogCapture::Layer final : public log::Layer {
  public:
    void on_event(const log::Event& event) override {
        std::lock_guard lock(mutex);
        entries.push_back({event.level, std::string(event.target), event.message, event.fields});
    }
    mutable std::mutex mutex;
    std::vector<Entry> entries;
};

std::string LogCapture::Entry::field(const std::string& name) const {
    for (const auto& f : fields) {
        if (f.name == name)
            return f.value;
    }
    return {};
}

LogCapture::LogCapture() : layer_(std::make_shared<Layer>()) {
    log::set_filter(*log::Filter::parse("trace"));
    log::add_layer(layer_);
}

LogCapture::~LogCapture() {
    log::remove_layer(layer_);
}

std::vector<LogCapture::Entry> LogCapture::entries() const {
    std::lock_guard lock(layer_->mutex);
    return layer_->entries;
}

std::vector<std::string> LogCapture::messages(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : entries()) {
        // rfind at 0 is a starts-with test; an empty prefix matches every message.
        if (e.message.rfind(prefix, 0) == 0)
            out.push_back(e.message);
    }
    return out;
}

}  // namespace telmor::test
