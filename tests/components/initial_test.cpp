#include "components/layout/initial.hpp"

#include <gtest/gtest.h>

namespace telmor::components {
namespace {

TEST(UpperInitial, TheFirstCharacterByTheFullUpperCaseMapping) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"", "?"},
        {"myproj", "M"},
        {"Myproj", "M"},
        {"1st", "1"},
        {"élan", "É"},
        {"ärger", "Ä"},
        {"ωμέγα", "Ω"},
        {"жук", "Ж"},
        {"ǆemal", "Ǆ"},  // a title-case digraph takes the upper-case form
        // One character becoming several.
        {"ßtraße", "SS"},
        {"ﬁle", "FI"},
        {"ŉ", "\u02BCN"},
        {"ΐ", "\u0399\u0308\u0301"},  // three code points: iota, diaeresis, acute
        {"ᾳ", "ΑΙ"},                  // ypogegrammeni becomes a capital iota
        {"ﬗ", "ՄԽ"},                  // an Armenian ligature
        {"ﬓ", "ՄՆ"},
        // Untailored: the dotless and dotted i of Turkish follow the default mapping.
        {"istanbul", "I"},
        {"ıspanak", "I"},
        // Characters without a case stay.
        {"日本", "日"},
        {"😀x", "😀"},
        // A malformed first byte stands for itself.
        {"\xff"
         "abc",
         "\xff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(upper_initial(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace telmor::components
