// Routes: whatever path is parsed, the route prints as a path that parses back to it, and that
// path prints unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/routes.hpp"
#include "support/check.hpp"

using namespace telmor::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const Route route = parse_route(path);
    const std::string printed = print_route(route);
    const Route again = parse_route(printed);
    FUZZ_CHECK(again == route);
    FUZZ_CHECK(print_route(again) == printed);
    FUZZ_CHECK(in_main_layout(route) == (route.kind != Route::Kind::NotFound));
    return 0;
}
