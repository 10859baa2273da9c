#pragma once

#include <cstdint>
#include <string_view>

#include "app/signal_safe_text.hpp"

namespace telmor::app {

// The fields of a fatal-error row: {"location":"<module>+0x<offset>"}, or the module alone
// without an offset. Always valid JSON: a location too long for the buffer is cut, never the
// closing of the object. Allocates nothing, for use inside a signal handler.
void write_location_fields(FixedText& out, std::string_view module, std::uintptr_t offset,
                           bool has_offset) noexcept;

}  // namespace telmor::app
