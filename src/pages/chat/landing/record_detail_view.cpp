/*
 * Draws the selected record from record_detail, detail_loading and detail_error, with a back
 * button and a start-chat button. The kind from kind_for_source decides how render_artifact draws
 * the record and how the start button is worded. The back button begins a new Detail generation,
 * so a load_record_detail still awaiting its answer returns without writing. The start button
 * shares the starting_chats set with the list rows.
 */
#include "pages/chat/landing/record_detail_view.hpp"

#include "components/context_panel/record/render_artifact.hpp"
#include "pages/chat/landing/landing_tabs.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {

ui::Element record_detail_view(const LandingState& state, const SelectedRecord& selected,
                               const StartRecordChat& start) {
    const bool document = selected.source == DOCUMENT_SOURCE;
    const std::string kind(kind_for_source(selected.source));
    auto inner = ui::div().cls("artifact-detail-inner");
    // The back label names the tab the record came from, falling back to the first tab for an
    // unknown source. A document gets a plain "← Back".
    inner.child(
        ui::button()
            .cls("artifact-back")
            .text(document
                      ? std::string("\u2190 Back")
                      : "\u2190 Back to " +
                            std::string(
                                LANDING_TABS[selected.source < LANDING_TABS.size() ? selected.source
                                                                                   : 0]
                                    .label))
            .on("click", [state] {
                // An answer still on its way belongs to the record being left.
                state.generations->begin(FetchKind::Detail);
                state.detail_loading.set(false);
                state.selected_record.set(std::nullopt);
                state.record_detail.set(std::nullopt);
            }));
    const auto& detail = state.record_detail.read();
    const auto& error = state.detail_error.read();
    // Having neither an error nor a detail also counts as loading, as happens between a selection
    // and the first write of its fetch. Loading wins over an error, and an error wins over the
    // record.
    if (state.detail_loading.read() || (!error && !detail)) {
        inner.child(ui::div().cls("landing-detail-loading").text("Loading..."));
    } else if (error) {
        inner.child(ui::div().cls("landing-detail-error").text(*error));
    } else {
        // This branch is reached only when there is no error and a detail is present, so
        // dereferencing detail is valid.
        inner.child(components::render_artifact(kind, *detail));
        // The row's start and this one share the mark of a start in flight: one record, one
        // session at a time.
        const bool starting = state.starting_chats.read().contains(selected.id);
        auto button =
            ui::button()
                .cls("landing-detail-start")
                .text(starting ? "\u23F3 Starting chat..." : "\u25B6 Start chat with this " + kind);
        // The button is disabled while a start for this id is recorded in starting_chats.
        button.disabled(starting);
        button.on("click", [state, start, kind, id = selected.id, title = selected.title] {
            // The set is checked again at click time with peek, because it may have changed since
            // the button was built.
            if (state.starting_chats.peek().contains(id))
                return;
            start(kind, id, title);
        });
        inner.child(std::move(button));
    }
    return ui::div().cls("artifact-detail").child(std::move(inner));
}

}  // namespace telmor::pages
