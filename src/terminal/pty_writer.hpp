#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/pty/pty_input.hpp"

namespace telmor::terminal {

// A shared slot for a shell's input: empty until the shell has started, then holding its
// writer. Copies share the slot; the key handlers write through it on the UI thread.
class PtyWriter {
  public:
    PtyWriter() : slot_(std::make_shared<Slot>()) {}

    // Fills the slot, dropping any writer that was there.
    void set(std::shared_ptr<platform::PtyInput> input) const;
    bool empty() const;

    // Hands all of `bytes` to the shell's input, or none (see PtyInput::write); Closed while
    // the slot is empty.
    platform::InputWrite write(std::string_view bytes) const;

    friend bool operator==(const PtyWriter& a, const PtyWriter& b) { return a.slot_ == b.slot_; }

  private:
    struct Slot {
        mutable std::mutex mutex;
        std::shared_ptr<platform::PtyInput> input;
    };
    std::shared_ptr<Slot> slot_;
};

}  // namespace telmor::terminal
