#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "ui/host.hpp"

namespace telmor::platform {

// The text of one of the page's own files, by the address the page names it with (relative to
// the page); nothing when the page may not load it or it is missing.
using AssetReader = std::function<std::optional<std::string>(std::string_view href)>;

// The stylesheets among `heads`, for the end of the served page's head. Each comes as a style
// element holding its text, so the page's first frame waits for no request; one whose text
// cannot stand in a style element, or that `read` cannot give, comes as a link element, which
// the parser loads before the page's scripts run. Either way a stylesheet added from script
// later would let an unstyled frame through. Scripts are left to the bridge (they load after
// the first frame).
std::string served_stylesheets(const std::vector<ui::HeadElement>& heads, const AssetReader& read);

// The tree the page is served with, as a JSON data block the bridge applies before it announces
// itself: the first screen is built while the page loads, not a round trip after. `served` names
// this serving, so the host knows which tree the page holds. The block is data, never run, and
// no text in it can end it early.
std::string first_tree_block(std::uint64_t served, const Json& ops);

// A page whose script elements that load a file hold the file's text instead, and the
// Content-Security-Policy sources ('sha256-…') that allow exactly those texts to run.
struct InlinedPage {
    std::string html;
    std::vector<std::string> script_sources;
};

// Each `<script src="…"></script>` of `page` whose file `read` gives, and whose text cannot end
// or escape the element, becomes a script element holding that text; the others stay.
InlinedPage with_inline_scripts(std::string_view page, const AssetReader& read);

// `policy` with `sources` added to its script-src directive (one is added when it has none).
std::string policy_allowing_scripts(std::string_view policy,
                                    const std::vector<std::string>& sources);

// `page` with `head` inserted at the end of its head element; unchanged when it has none.
std::string with_head(std::string page, std::string_view head);

}  // namespace telmor::platform
