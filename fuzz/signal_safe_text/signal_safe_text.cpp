// The log database's signal-safe text: the fatal-error row's fields are valid JSON for any
// location, holding a prefix of it (invalid bytes replaced) and the offset whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/panic_location.hpp"
#include "app/signal_safe_text.hpp"
#include "base/json_read.hpp"
#include "support/check.hpp"
#include "support/input.hpp"

using namespace telmor;
using namespace telmor::app;

// The low bit of the first byte chooses whether there is an offset, and the next eight bytes build
// it most significant first, so bytes 01 02 … 08 give 0x0102030405060708; the remaining bytes are
// the module.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const bool has_offset = input.byte() & 1;
    std::uintptr_t offset = 0;
    for (int i = 0; i < 8; ++i)
        offset = (offset << 8) | input.byte();
    const std::string_view module = input.rest();

    FixedText fields;
    write_location_fields(fields, module, offset, has_offset);
    // The text must stop short of capacity and hold no NUL before its end.
    FUZZ_CHECK(fields.view().size() < FixedText::capacity);
    FUZZ_CHECK(std::strlen(fields.c_str()) == fields.view().size());
    auto read = read_json(fields.view());
    // The only member must be "location".
    FUZZ_CHECK(read.value && read.value->is_object() && read.value->size() == 1);
    const auto location = read.value->at("location").get<std::string>();
    if (has_offset) {
        FixedText hex;
        hex.append_hex(offset);
        // The location must end with the offset written in hex by the same writer.
        FUZZ_CHECK(location.ends_with(std::string(hex.view())));
    }

    // The module, escaped on its own as string content, must parse as a JSON string once quoted.
    FixedText text;
    text.append_json_string_content(module);
    std::string json = "\"";
    json += text.view();
    json += '"';
    auto quoted = read_json(json);
    FUZZ_CHECK(quoted.value && quoted.value->is_string());
    return 0;
}
