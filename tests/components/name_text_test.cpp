// A name from the agent in the page: its written-out characters in their own muted spans, the
// rest as text, and the name's tooltip form; a name that changes between the two shapes.
#include "components/name/name_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/root.hpp"
#include "ui/testing/test_ui.hpp"

namespace telmor::components {
namespace {

using ui::testing::by_class;
using ui::testing::TestUi;

struct NameProps {
    ui::Signal<std::string> name;
    bool operator==(const NameProps&) const = default;
};

ui::Element NameRow(const NameProps& p) {
    return ui::span().cls("row").child(name_text(p.name()));
}

std::vector<std::string> written_out(TestUi& ui) {
    std::vector<std::string> out;
    for (const auto& span : ui.find(by_class("row")).find_all(by_class("name-escape")))
        out.push_back(span.text());
    return out;
}

TEST(NameText, WrittenOutCharactersStandInTheirOwnSpans) {
    const struct {
        std::string name;
        std::string shown;
        std::vector<std::string> spans;
    } cases[] = {
        {"README.md", "README.md", {}},
        {"invoice\u202Etxt.exe", "invoice\\u202Etxt.exe", {"\\u202E"}},
        {"README\u200B.md", "README\\u200B.md", {"\\u200B"}},
        {"h6\u202Eniam", "h6\\u202Eniam", {"\\u202E"}},
        {"\u2067Chat\u2069 about <b>x</b>",
         "\\u2067Chat\\u2069 about <b>x</b>",
         {"\\u2067", "\\u2069"}},
        {"", "", {}},
    };
    ui::Root root;
    auto name = root.signal(std::string());
    TestUi ui;
    ui.mount(ui::component(NameRow, NameProps{name}));
    // One mounted row through every case: each shape replaces the one before it in place.
    for (const auto& c : cases) {
        name.set(c.name);
        ui.settle();
        EXPECT_EQ(ui.find(by_class("row")).text(), c.shown) << c.shown;
        EXPECT_EQ(written_out(ui), c.spans) << c.shown;
        // Text of the name is never markup.
        EXPECT_EQ(ui.find(by_class("row")).find_all(ui::testing::by_tag("b")).size(), 0u);
        EXPECT_EQ(name_title(c.name), c.shown);
    }
    ui.unmount();
}

}  // namespace
}  // namespace telmor::components
