#include "platform/installed_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace telmor::platform {
namespace {

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetFree {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

bool is_installed(const std::string& family) {
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetFree> fields(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !fields)
        return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), fields.get()));
    return fonts && fonts->nfont > 0;
}

}  // namespace

std::vector<std::string> installed_font_families(const std::vector<std::string>& families) {
    std::vector<std::string> installed;
    for (const auto& family : families) {
        if (is_installed(family))
            installed.push_back(family);
    }
    return installed;
}

std::future<std::vector<std::string>> start_installed_font_query(
    std::vector<std::string> families) {
    return std::async(std::launch::async, [families = std::move(families)] {
        return installed_font_families(families);
    });
}

}  // namespace telmor::platform
