// The release manifest: any body gives a manifest or a reason, never an exception.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "api/update_info.hpp"
#include "support/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto parsed = telmor::api::parse_update_info(body);
    if (const auto* error = std::get_if<std::string>(&parsed))
        FUZZ_CHECK(!error->empty());
    return 0;
}
