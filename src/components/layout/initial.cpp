#include "components/layout/initial.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/utf8.hpp"

namespace telmor::components {

std::string upper_initial(std::string_view name) {
    if (name.empty())
        return "?";
    // A byte that starts no well-formed sequence stands for itself.
    const Utf8Char first = decode_utf8_at(name, 0);
    if (first.length == 0)
        return std::string(name.substr(0, 1));
    // Unicode's full mapping, untailored (the root locale): the same initial on every desktop.
    auto upper = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<int32_t>(first.length)));
    upper.toUpper(icu::Locale::getRoot());
    std::string out;
    upper.toUTF8String(out);
    return out;
}

}  // namespace telmor::components
