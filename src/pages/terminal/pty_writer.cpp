/*
 * Guards the shell's input slot with its mutex; set swaps the input, empty tests it and write
 * sends through it, each under the same lock.
 */
#include "pages/terminal/pty_writer.hpp"

namespace telmor::terminal {

void PtyWriter::set(std::shared_ptr<platform::PtyInput> input) const {
    // Declared before the lock, so the old input is released only after the lock is let go, since
    // locals are destroyed in reverse order.
    std::shared_ptr<platform::PtyInput> previous;
    std::lock_guard lock(slot_->mutex);
    previous = std::exchange(slot_->input, std::move(input));
}

bool PtyWriter::empty() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->input == nullptr;
}

bool PtyWriter::write(std::string_view bytes) const {
    std::lock_guard lock(slot_->mutex);
    return slot_->input && slot_->input->write_all(bytes);
}

}  // namespace telmor::terminal
