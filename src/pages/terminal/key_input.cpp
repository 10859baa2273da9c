/*
 * Turns a key-down event into terminal bytes with key_to_pty_bytes; only keys that encode have
 * their default prevented and are written.
 */
#include "pages/terminal/key_input.hpp"

#include "pages/terminal/key_encoding.hpp"

namespace telmor::terminal {

void send_key(ui::Event& event, const PtyWriter& writer) {
    auto bytes = key_to_pty_bytes(
        KeyPress{event.key(), event.ctrl(), event.alt(), event.shift(), event.meta()});
    if (!bytes)
        return;
    event.prevent_default();
    // The write's result is not checked.
    writer.write(*bytes);
}

}  // namespace telmor::terminal
