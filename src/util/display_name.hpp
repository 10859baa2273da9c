#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telmor::util {

// A name that comes from the agent (a file, folder, branch, session, node, project or record) as
// the window shows it: characters that change how the text around them is ordered (bidi
// overrides, embeddings, isolates and marks) and characters that show nothing (zero-width
// spaces and joiners, word joiners, byte order marks, soft hyphens, tags, control characters)
// are written out as "\u202E" (upper-case hex, four digits or more), so two names that look the
// same are the same and `invoice<U+202E>txt.exe` cannot pose as "invoiceexe.txt". Bytes that are
// no UTF-8 become U+FFFD. Every place that shows such a name shows it through this (in the page
// through components::name_text, which sets the written-out characters apart).
std::string display_name(std::string_view name);

// display_name in pieces, so that a view can set the written-out characters apart from the
// name's own text: runs of the name as it is and each written-out character alone, in order,
// never two runs of the name's text side by side. Joined, the pieces are display_name(name).
struct NamePiece {
    std::string text;
    bool written_out = false;

    bool operator==(const NamePiece&) const = default;
};
std::vector<NamePiece> display_name_pieces(std::string_view name);

// Whether display_name writes `c` out.
bool is_hidden_or_reordering(char32_t c);

}  // namespace telmor::util
