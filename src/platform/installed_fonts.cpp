/*
 * Answers font questions through fontconfig. A family counts as installed when fontconfig lists at
 * least one font under that exact family name. The desktop font is found by reading GTK's
 * font-name setting, parsing it with Pango, taking its first family and resolving that through
 * fontconfig's substitution and best match. The installed check can run on its own std::async
 * thread. Each fontconfig or Pango object lives only for one call and is freed by the unique_ptr
 * deleters declared here.
 */
#include "platform/installed_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>

#include <memory>

#include "platform/gobject_ptr.hpp"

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
    // If fontconfig cannot allocate the pattern or object set, the family counts as not installed.
    if (!pattern || !fields)
        return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // A null configuration uses fontconfig's current one, and the object set asks only for each
    // font's family field.
    std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), fields.get()));
    return fonts && fonts->nfont > 0;
}

// The family fontconfig gives for a font name, as the web view's own lookup would.
std::optional<std::string> matched_family(const char* name) {
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    if (!pattern)
        return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    // Configuration rules such as the alias behind "Sans" are applied before defaults and
    // matching, the order fontconfig's matching expects.
    if (FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern) != FcTrue)
        return std::nullopt;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, PatternFree> match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    // FcFontMatch gives the closest font even when no font has the requested name; its first
    // family (index 0) is the answer, and a missing or empty family gives nullopt.
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        family == nullptr || *family == 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(family));
}

struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const {
        pango_font_description_free(description);
    }
};

}  // namespace

std::optional<std::string> desktop_font_family() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr)
        return std::nullopt;
    gchar* raw_name = nullptr;
    // g_object_get hands over a newly allocated copy of the string, which GCharPtr frees on every
    // return.
    g_object_get(settings, "gtk-font-name", &raw_name, nullptr);
    GCharPtr name(raw_name);
    if (!name)
        return std::nullopt;
    std::unique_ptr<PangoFontDescription, FontDescriptionFree> description(
        pango_font_description_from_string(name.get()));
    const char* family =
        description ? pango_font_description_get_family(description.get()) : nullptr;
    if (family == nullptr || *family == 0)
        return std::nullopt;
    // A description may list families ("Cantarell, Sans"); the first is the one asked for.
    std::string_view first(family);
    // E.g. "Cantarell, Sans": the comma at 9 leaves "Cantarell". With no comma, find gives npos
    // and the whole name stays; only trailing spaces are trimmed.
    first = first.substr(0, first.find(','));
    while (!first.empty() && first.back() == ' ')
        first.remove_suffix(1);
    if (first.empty())
        return std::nullopt;
    return matched_family(std::string(first).c_str());
}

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
    // The list is moved into the lambda so the thread owns its own copy; launch::async forces a
    // new thread rather than a deferred call.
    return std::async(std::launch::async, [families = std::move(families)] {
        return installed_font_families(families);
    });
}

}  // namespace telmor::platform
