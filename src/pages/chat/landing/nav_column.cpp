/*
 * Builds the left column from LandingState. It shows an Overview button, one button per
 * LANDING_TABS entry with a count badge from record_counts, and the Documents and Features trees
 * from document_list and feature_list. Tab clicks go through switch_tab. A document click selects
 * that document with DOCUMENT_SOURCE. Feature nodes get no click handler.
 */
#include "pages/chat/landing/nav_column.hpp"

#include <fmt/format.h>
#include <string>

#include "components/name/name_text.hpp"
#include "pages/chat/landing/landing_tabs.hpp"
#include "pages/chat/landing/record_values.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

// The order matters: previous_tab takes the old current tab before current_tab changes, so
// slide_class compares the new tab against the one being left. For example, going from 1 to 3
// slides up. The Overview (tab 0) has no list, so it does not set tab_loading. Any selected record
// is cleared.
void switch_tab(const LandingState& state, unsigned tab) {
    // The rows of the tab being left must not show under the new tab's title meanwhile.
    if (tab != 0)
        state.tab_loading.set(true);
    state.previous_tab.set(state.current_tab.peek());
    state.current_tab.set(tab);
    state.selected_record.set(std::nullopt);
}

ui::Element tree_node(std::string_view text) {
    return ui::div()
        .cls("nav-tree-node")
        .child(ui::span().cls("nav-tree-arrow").text("\u25B8"))
        .child(ui::span().cls("nav-tree-text").child(components::name_text(text)));
}

ui::Element documents_group(const LandingState& state) {
    auto group = ui::div().cls("nav-tree-group");
    group.child(ui::div().cls("nav-tree-label").text("Documents"));
    for (const auto& document : state.document_list.read()) {
        // The whole SelectedRecord is captured by value, so the click still selects this document
        // after the list changes.
        SelectedRecord picked{DOCUMENT_SOURCE, text_at(document, "id"), text_at(document, "title")};
        group.child(tree_node(picked.title).on("click", [state, picked] {
            state.selected_record.set(picked);
        }));
    }
    return group;
}

ui::Element features_group(const LandingState& state) {
    auto group = ui::div().cls("nav-tree-group");
    group.child(ui::div().cls("nav-tree-label").text("Features"));
    for (const auto& feature : state.feature_list.read()) {
        const auto id = text_at(feature, "id");
        const auto title = text_at(feature, "title");
        // When the feature has an id, the label is the id followed by the title; for example, id
        // "F-2" and title "Login" give "F-2 Login". Without an id, the title stands alone.
        group.child(tree_node(id.empty() ? title : id + " " + title));
    }
    return group;
}

}  // namespace

ui::Element nav_column(const LandingState& state) {
    const unsigned current = state.current_tab.read();
    const auto& counts = state.record_counts.read();
    auto tabs = ui::div().cls("vtabs");
    tabs.child(ui::button()
                   .cls(current == 0 ? "vtab active" : "vtab")
                   .text("Overview")
                   .on("click", [state] { switch_tab(state, 0); }));
    // i runs 1 to 3, following the view's numbering, while counts and LANDING_TABS are read at i -
    // 1.
    for (unsigned i = 1; i <= LANDING_TABS.size(); ++i) {
        auto tab = ui::button().cls(current == i ? "vtab active" : "vtab");
        tab.text(std::string(LANDING_TABS[i - 1].label));
        const unsigned count = i - 1 < counts.size() ? counts[i - 1] : 0;
        // A count of zero shows no badge at all, rather than " 0".
        if (count != 0)
            tab.child(ui::span().cls("vtab-count").text(fmt::format(" {}", count)));
        tabs.child(std::move(tab).on("click", [state, i] { switch_tab(state, i); }));
    }
    return ui::div()
        .cls("vtabs-column")
        .child(std::move(tabs))
        .child(
            ui::div().cls("nav-tree").child(documents_group(state)).child(features_group(state)));
}

}  // namespace telmor::pages
