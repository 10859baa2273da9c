/*
 * Turns a name into page content and tooltip text through util's display-name helpers. name_text
 * wraps each written-out piece in an escape span among plain text nodes, while name_title returns
 * the flat text. A multi-piece name comes back as one fragment, so it still fills a single child
 * slot.
 */
#include "components/name/name_text.hpp"

#include <utility>
#include <vector>

#include "util/display_name.hpp"

namespace telmor::components {

ui::Element name_text(std::string_view name) {
    auto pieces = util::display_name_pieces(name);
    // Most names have nothing written out: one text node, as before.
    if (pieces.size() == 1 && !pieces.front().written_out)
        return ui::text(std::move(pieces.front().text));
    std::vector<ui::Element> parts;
    parts.reserve(pieces.size());
    for (auto& piece : pieces) {
        parts.push_back(piece.written_out
                            ? ui::span().cls("name-escape").text(std::move(piece.text))
                            : ui::text(std::move(piece.text)));
    }
    return ui::fragment(std::move(parts));
}

std::string name_title(std::string_view name) {
    return util::display_name(name);
}

}  // namespace telmor::components
