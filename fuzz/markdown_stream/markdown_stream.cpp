// Markdown converted as it streams in: whatever the text and wherever it is cut into chunks,
// each version the stream gives equals the whole conversion of the text so far.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/check.hpp"
#include "util/markdown.hpp"
#include "util/markdown_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose the chunk sizes; the rest is the text.
    const std::size_t small = data[0] % 16 + 1;
    const std::size_t large = data[1] % 64 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    telmor::util::MarkdownStream stream;
    std::size_t end = 0;
    for (std::size_t step = 0; end < text.size(); ++step) {
        end = std::min(text.size(), end + (step % 3 == 2 ? large : small));
        const std::string_view prefix = text.substr(0, end);
        FUZZ_CHECK(stream.update(prefix).joined() == telmor::util::md_to_html(prefix));
    }
    return 0;
}
