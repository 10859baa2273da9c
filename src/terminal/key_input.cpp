/*
 * Connects a key-down event to a shell: the key is encoded, and only when it yields bytes is the
 * default prevented and the bytes written.
 */
#include "terminal/key_input.hpp"

#include "terminal/key_encoding.hpp"

namespace telmor::terminal {

std::optional<platform::InputWrite> send_key(ui::Event& event, const PtyWriter& writer) {
    auto bytes = key_to_pty_bytes(
        KeyPress{event.key(), event.ctrl(), event.alt(), event.shift(), event.meta()});
    if (!bytes)
        return std::nullopt;
    event.prevent_default();
    return writer.write(*bytes);
}

}  // namespace telmor::terminal
