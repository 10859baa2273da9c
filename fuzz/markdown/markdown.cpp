// Markdown from the model or a file, and the escaping used around it. The HTML is valid UTF-8
// and bounded in size whatever the input (cost bounds in util/markdown_budget.hpp); escaped
// text holds no metacharacter and unescapes to what was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/html.hpp"
#include "base/utf8.hpp"
#include "support/check.hpp"
#include "util/markdown.hpp"
#include "util/markdown_budget.hpp"

namespace {

std::string unescape(std::string_view html) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        bool matched = false;
        if (html[i] == '&') {
            for (const auto& [entity, c] : entities) {
                if (html.substr(i).starts_with(entity)) {
                    out += c;
                    i += entity.size();
                    matched = true;
                    break;
                }
            }
            FUZZ_CHECK(matched);  // every & begins an entity
            continue;
        }
        out += html[i++];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace telmor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string escaped;
    html_escape_into(text, escaped);
    FUZZ_CHECK(escaped.find_first_of("<>\"") == std::string::npos);
    FUZZ_CHECK(unescape(escaped) == text);

    const std::string html = util::md_to_html(text);
    FUZZ_CHECK(is_valid_utf8(html));
    // Far more than any real text renders to, far less than the shapes that explode.
    FUZZ_CHECK(html.size() <= util::max_rendered_bytes + 8 * size + 4096);
    return 0;
}
