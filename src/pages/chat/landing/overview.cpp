/*
 * Builds the Overview tab from record_counts and recent_activity, and provides the slide class
 * that the list tab shares. Each activity record becomes a row with a dot class chosen by its
 * "_type", its title, a line of the form "label id · status", and an age computed against the
 * given now. An empty activity list shows one "No recent activity" row in place of records. The
 * counters are read straight from the three-entry array, in the order Problems, Issues, Ideas.
 */
#include "pages/chat/landing/overview.hpp"

#include <array>

#include "components/name/name_text.hpp"
#include "pages/chat/landing/record_values.hpp"
#include "ui/ui.hpp"
#include "util/record_time.hpp"

namespace telmor::pages {
namespace {

// Unknown types get the bare class with no kind suffix.
std::string_view dot_class(std::string_view type) {
    if (type == "problem")
        return "activity-dot problem";
    if (type == "issue")
        return "activity-dot issue";
    if (type == "document")
        return "activity-dot document";
    return "activity-dot";
}

ui::Element activity_item(const Json& record, std::chrono::system_clock::time_point now) {
    const auto type = text_at(record, "_type");
    // Every type other than "problem" is labelled "Issue". For example, _type "issue", id "12" and
    // status "open" give "Issue 12 · open".
    const std::string label = type == "problem" ? "Problem" : "Issue";
    return ui::div()
        .cls("activity-item")
        .child(ui::div().cls(dot_class(type)))
        .child(ui::div()
                   .cls("activity-body")
                   .child(ui::div()
                              .cls("activity-title")
                              .child(components::name_text(text_at(record, "title"))))
                   .child(ui::div()
                              .cls("activity-meta")
                              .text(label + " " + text_at(record, "id") + " \u00B7 " +
                                    text_at(record, "status"))))
        .child(ui::div().cls("activity-time").text(util::relative_time_from(record, now)));
}

ui::Element stat(unsigned value, std::string label) {
    return ui::div()
        .cls("stat")
        .child(ui::div().cls("stat-value").text(std::to_string(value)))
        .child(ui::div().cls("stat-label").text(std::move(label)));
}

}  // namespace

// The comparison is strict, so equal tabs slide down. Going from 1 to 2 slides up, and going from
// 3 back to 0 slides down.
std::string slide_class(unsigned current_tab, unsigned previous_tab) {
    return current_tab > previous_tab ? "tab-content active slide-up"
                                      : "tab-content active slide-down";
}

ui::Element overview_block(const LandingState& state, const std::string& project_name,
                           std::chrono::system_clock::time_point now) {
    // record_counts is a std::array of three, so indexing it with 0 to 2 below is always in range.
    const auto& counts = state.record_counts.read();
    const auto& activity = state.recent_activity.read();
    auto list = ui::div().cls("activity-list");
    // Records are drawn in the order newest_activity left them.
    for (const auto& record : activity)
        list.child(activity_item(record, now));
    if (activity.empty()) {
        list.child(
            ui::div()
                .cls("activity-item")
                .child(ui::div()
                           .cls("activity-body")
                           .child(ui::div().cls("activity-meta").text("No recent activity"))));
    }
    // The greeting is fixed text. An empty project name shows "No project selected" in place of
    // the name.
    return ui::div()
        .cls(slide_class(state.current_tab.read(), state.previous_tab.read()))
        .child(ui::div()
                   .cls("overview")
                   .child(ui::div()
                              .cls("overview-inner")
                              .child(ui::div().cls("overview-greeting").text("Good evening"))
                              .child(ui::div()
                                         .cls("overview-sub")
                                         .child(project_name.empty()
                                                    ? ui::text("No project selected")
                                                    : components::name_text(project_name)))
                              .child(ui::div()
                                         .cls("stats-row")
                                         .child(stat(counts[0], "Open Problems"))
                                         .child(stat(counts[1], "Open Issues"))
                                         .child(stat(counts[2], "Ideas")))
                              .child(ui::div().cls("section-title").text("Recent Activity"))
                              .child(std::move(list))));
}

}  // namespace telmor::pages
