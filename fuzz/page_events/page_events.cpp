// The page's event messages as the program reads them: a message is an event with a 32-bit node
// id and a type, or it is refused with std::invalid_argument; nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "base/json_read.hpp"
#include "support/check.hpp"
#include "ui/mutation_json.hpp"

using namespace telmor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto read = read_json(body);
    if (!read.value)
        return 0;
    const Json& message = *read.value;
    try {
        const ui::DomEvent event = ui::event_from_json(message);
        const Json& target = message.at("target");
        FUZZ_CHECK(target.is_number_integer());
        FUZZ_CHECK(target.get<std::int64_t>() == static_cast<std::int64_t>(event.target));
        FUZZ_CHECK(message.at("type").get<std::string>() == event.type);
    } catch (const std::invalid_argument&) {
    }
    try {
        (void)ui::batch_from_json(message);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
