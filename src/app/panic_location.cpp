#include "app/panic_location.hpp"

namespace telmor::app {

namespace {
constexpr std::string_view closing = "\"}";
}  // namespace

void write_location_fields(FixedText& out, std::string_view module, std::uintptr_t offset,
                           bool has_offset) noexcept {
    out.clear();
    out.append("{\"location\":\"");
    FixedText hex;
    if (has_offset) {
        hex.append(module.empty() ? "" : "+");
        hex.append_hex(offset);
    }
    // The offset says where in the module; it is kept whole, the module's path is cut instead.
    out.append_json_string_content(module, hex.view().size() + closing.size());
    out.append_json_string_content(hex.view(), closing.size());
    out.append(closing);
}

}  // namespace telmor::app
