/*
 * Guards one shared shell-input slot with a mutex.
 */
#include "terminal/pty_writer.hpp"

namespace telmor::terminal {

void PtyWriter::set(std::shared_ptr<platform::PtyInput> input) const {
    // Declared before the lock, so the replaced writer is destroyed after the mutex is released.
    std::shared_ptr<platform::PtyInput> previous;
    std::lock_guard lock(slot_->mutex);
    previous = std::exchange(slot_->input, std::move(input));
}

bool PtyWriter::empty() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->input == nullptr;
}

platform::InputWrite PtyWriter::write(std::string_view bytes) const {
    // The pointer is copied under the lock and used outside it, so a slow write never holds the
    // mutex.
    std::shared_ptr<platform::PtyInput> input;
    {
        std::lock_guard lock(slot_->mutex);
        input = slot_->input;
    }
    return input ? input->write(bytes) : platform::InputWrite::Closed;
}

}  // namespace telmor::terminal
