/*
 * Builds one list tab. It shows a header with the tab label, the status filter menu and the sort
 * toggle. Below that come the current page of rows, or text for loading, an error or an empty
 * list, and pagination when there are two or more pages. record_list_block is given the ordered
 * positions from the caller and uses them to index state.tab_items, so they must have been
 * computed from that same list. A row click selects the record with a 0-based source. A start
 * button calls the StartRecordChat callback unless starting_chats already holds that id.
 */
#include "pages/chat/landing/record_list_view.hpp"

#include "components/name/name_text.hpp"
#include "pages/chat/landing/landing_tabs.hpp"
#include "pages/chat/landing/overview.hpp"
#include "pages/chat/landing/record_list.hpp"
#include "pages/chat/landing/record_values.hpp"
#include "ui/ui.hpp"
#include "util/record_time.hpp"

namespace telmor::pages {
namespace {

// A change that fetches the list again shows "Loading..." at once: the rows of the old answer
// under the new filter or order would otherwise flash by for a frame.
void choose_filter(const LandingState& state, std::string filter) {
    // tab_loading is set before the filter changes. The page goes back to 0, because the old page
    // may lie past the end of the new matches.
    state.tab_loading.set(true);
    state.status_filter.set(std::move(filter));
    state.page_index.set(0);
    state.filter_menu_open.set(false);
}

ui::Element filter_control(const LandingState& state, const LandingTab& row) {
    const auto& filter = state.status_filter.read();
    auto wrap = ui::div().cls("landing-filter-wrap");
    // The button shows "Status" while the filter is "all", and otherwise the filter itself. Each
    // click flips the menu open or shut.
    wrap.child(
        ui::button()
            .cls("list-filter")
            .text((filter == "all" ? std::string("Status") : filter) + " \u25BE")
            .on("click", [state] { state.filter_menu_open.set(!state.filter_menu_open.peek()); }));
    if (!state.filter_menu_open.read())
        return wrap;
    auto menu = ui::div().cls("landing-filter-dropdown");
    menu.child(ui::div()
                   .cls(filter == "all" ? "landing-filter-option active" : "landing-filter-option")
                   .text("All")
                   .on("click", [state] { choose_filter(state, "all"); }));
    // The choices come from the rows already fetched, so only statuses present in the current list
    // are offered.
    for (auto& status : status_choices(state.tab_items.read(), row.status_key)) {
        menu.child(
            ui::div()
                .cls(filter == status ? "landing-filter-option active" : "landing-filter-option")
                .text(status)
                .on("click", [state, status] { choose_filter(state, status); }));
    }
    wrap.child(std::move(menu));
    return wrap;
}

ui::Element list_row(const LandingState& state, unsigned tab, const LandingTab& row,
                     const Json& record, std::chrono::system_clock::time_point now,
                     const StartRecordChat& start) {
    const auto id = text_at(record, row.id_key);
    const auto title = text_at(record, row.title_key);
    const auto status = text_at(record, row.status_key);
    // The same set is read by the detail view's start button, so a start begun in either place
    // shows in both.
    const bool starting = state.starting_chats.read().contains(id);
    auto start_button = ui::button().cls("landing-row-start").text(starting ? "\u23F3" : "\u25B6");
    start_button.disabled(starting);
    start_button.on("click", [state, start, kind = std::string(row.kind), id, title](ui::Event& e) {
        // stop_propagation keeps the row's own click handler from also selecting the record.
        e.stop_propagation();
        // This is re-checked with peek at click time, since the set may have changed after the row
        // was built.
        if (state.starting_chats.peek().contains(id))
            return;
        start(kind, id, title);
    });
    return ui::div()
        .cls("list-row")
        .key(id)
        .on("click",
            [state, tab, id, title] {
                // The tab is 1-based and the source is 0-based: tab 2 stores source 1, which
                // show_call_for_source maps to Issues.
                state.selected_record.set(SelectedRecord{tab - 1, id, title});
            })
        .child(ui::div().cls("list-row-id").text(id))
        .child(ui::div()
                   .cls("list-row-body")
                   .child(ui::div().cls("list-row-title").child(components::name_text(title)))
                   .child(ui::div()
                              .cls("list-row-meta")
                              .text(status + " \u00B7 " + util::relative_time_from(record, now))))
        .child(ui::span().cls("list-row-status " + status_class(status)).text(status))
        .child(std::move(start_button));
}

ui::Element pagination(const LandingState& state, std::size_t page, std::size_t page_count) {
    auto prev = ui::button().cls("landing-page-btn").text("\u2190 Prev");
    prev.disabled(page == 0);
    prev.on("click", [state] {
        // The guard keeps the unsigned page_index from wrapping below zero, even if the disabled
        // state is stale.
        if (state.page_index.peek() > 0)
            state.page_index.set(state.page_index.peek() - 1);
    });
    auto next = ui::button().cls("landing-page-btn").text("Next \u2192");
    next.disabled(page + 1 >= page_count);
    // Next only increments. page_span turns any index past the last page into an empty span.
    next.on("click", [state] { state.page_index.set(state.page_index.peek() + 1); });
    return ui::div()
        .cls("landing-pagination")
        .child(std::move(prev))
        .child(ui::span()
                   .cls("landing-page-info")
                   .text(std::to_string(page + 1) + " / " + std::to_string(page_count)))
        .child(std::move(next));
}

}  // namespace

ui::Element record_list_block(const LandingState& state, unsigned tab,
                              const std::vector<std::size_t>& ordered,
                              std::chrono::system_clock::time_point now,
                              const StartRecordChat& start) {
    // at() throws std::out_of_range for tab 0, whose tab - 1 wraps around.
    const auto& row = LANDING_TABS.at(tab - 1);
    const auto& items = state.tab_items.read();
    const auto page = state.page_index.read();
    // The span is taken over the filtered and ordered positions, not over every fetched item.
    const auto span = page_span(ordered.size(), page);

    auto header = ui::div()
                      .cls("list-header")
                      .child(ui::div().cls("list-title").text(std::string(row.label)))
                      .child(ui::div()
                                 .cls("landing-controls")
                                 .child(filter_control(state, row))
                                 .child(ui::button()
                                            .cls("landing-sort-btn")
                                            .text(state.newest_first.read() ? "\u2193 Newest"
                                                                            : "\u2191 Oldest")
                                            .on("click", [state] {
                                                // The sort flip sets tab_loading first, just as
                                                // choose_filter does.
                                                state.tab_loading.set(true);
                                                state.newest_first.set(!state.newest_first.peek());
                                            })));
    auto inner = ui::div().cls("list-inner").child(std::move(header));
    const auto& error = state.tab_error.read();
    // Loading wins over an error, an error wins over rows, and "No items" appears only when the
    // span is empty.
    if (state.tab_loading.read()) {
        inner.child(ui::div().cls("landing-list-loading").text("Loading..."));
    } else if (error) {
        inner.child(ui::div().cls("landing-list-error").text(*error));
    } else if (span.begin < span.end) {
        for (std::size_t i = span.begin; i < span.end; ++i)
            inner.child(list_row(state, tab, row, items[ordered[i]], now, start));
    } else {
        inner.child(ui::div().cls("landing-list-empty").text("No items"));
    }
    // Pagination depends only on the match count, so it also shows under the loading or error
    // text.
    if (span.page_count >= 2)
        inner.child(pagination(state, page, span.page_count));
    return ui::div()
        .cls(slide_class(state.current_tab.read(), state.previous_tab.read()))
        .child(ui::div().cls("list-view").child(std::move(inner)));
}

}  // namespace telmor::pages
