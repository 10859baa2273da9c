/*
 * Renders one agent record as a read-only detail view, choosing a layout by the record's kind.
 * Small lookup helpers (member, text, list, version) read each field with a fallback, so a missing
 * key, a wrong JSON type or a non-object record gives a default rather than an exception.
 * Document, issue, feature and problem views assemble from these helpers, and the last three share
 * tracked_record_view with kind-specific badges and list sections. Markdown fields go through
 * markdown_document, one sanitized block per child, while all other values are set as text.
 */
#include "components/context_panel/record/render_artifact.hpp"

#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

#include "components/name/name_text.hpp"
#include "util/markdown.hpp"

namespace telmor::components {
namespace {

// Returns a reference to a function-local static null when `value` is not an object or lacks
// `key`, so callers can chain lookups (member of member) and never hold a dangling reference.
const Json& member(const Json& value, const char* key) {
    static const Json absent;
    if (!value.is_object())
        return absent;
    auto it = value.find(key);
    return it != value.end() ? *it : absent;
}

// A key whose value is a number, bool or null yields `fallback` just as a missing key does; for
// example {"id": 7} gives the default, not "7".
std::string text(const Json& value, const char* key, std::string fallback = {}) {
    const auto& m = member(value, key);
    return m.is_string() ? m.get<std::string>() : std::move(fallback);
}

// Falls back to a shared static empty array, so callers can iterate or call size() without
// checking the type first.
const Json& list(const Json& value, const char* key) {
    static const Json empty = Json::array();
    const auto& m = member(value, key);
    return m.is_array() ? m : empty;
}

// Accepts an unsigned number, or a signed one that is not negative; a negative, fractional, string
// or absent version reads as 0, so {"version": -3} is shown as "v0".
std::uint64_t version(const Json& record) {
    const auto& m = member(record, "version");
    if (m.is_number_unsigned())
        return m.get<std::uint64_t>();
    if (m.is_number_integer() && m.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(m.get<std::int64_t>());
    return 0;
}

ui::Element markdown(std::string cls, const std::string& source) {
    return markdown_document(std::move(cls), util::md_to_html_blocks(source));
}

ui::Element badge(std::string_view cls, std::string value) {
    return ui::span().cls(cls).text(std::move(value));
}

// The status becomes part of the class name, so "open" gives "artifact-badge status-open" and the
// stylesheet can colour each status.
ui::Element status_badge(const std::string& status) {
    return badge("artifact-badge status-" + status, status);
}

ui::Element title(const Json& record) {
    return ui::h2().cls("artifact-title").child(name_text(text(record, "title", "Untitled")));
}

ui::Element id_badge(const Json& record) {
    return badge("artifact-badge id-badge", text(record, "id"));
}

// Returns nothing instead of an empty section when the description is missing or not a string.
ui::Element description_section(const Json& record) {
    const auto description = text(record, "description");
    if (description.empty())
        return ui::nothing();
    return ui::div()
        .cls("artifact-section")
        .child(ui::h3().cls("artifact-section-title").text("Description"))
        .child(markdown("markdown-body", description));
}

// A section over a list, omitted when the list is empty; `heading` holds "{}" for the count.
template <typename Row>
ui::Element list_section(const Json& items, std::string_view heading, Row row) {
    // Only the first "{}" is replaced; for example "Issues ({})" with three items becomes "Issues
    // (3)". Rows are drawn in the list's order.
    if (items.empty())
        return ui::nothing();
    std::string title(heading);
    title.replace(title.find("{}"), 2, std::to_string(items.size()));
    auto section = ui::div()
                       .cls("artifact-section")
                       .child(ui::h3().cls("artifact-section-title").text(std::move(title)));
    for (const auto& item : items)
        section.child(row(item));
    return section;
}

// Documents have no status, so they use their own layout: the template badge is added only when
// the record names one, and the version badge always shows.
ui::Element document_view(const Json& record) {
    auto badges = ui::div().cls("artifact-badges");
    if (auto tmpl = text(record, "template"); !tmpl.empty())
        badges.child(badge("artifact-badge template-badge", std::move(tmpl)));
    badges.child(id_badge(record));
    badges.child(badge("artifact-badge version-badge", fmt::format("v{}", version(record))));
    return ui::div()
        .cls("artifact-detail-view")
        .child(title(record))
        .child(std::move(badges))
        .child(ui::div()
                   .cls("artifact-section")
                   .child(markdown("markdown-body", text(record, "content"))));
}

// A badge of the kind's own, left out when the record has no value for it.
struct KindBadge {
    const char* cls;
    std::string value;
};

// The layout the tracked kinds (issue, feature, problem) share: the title; the status badge, the
// kind's own badges and the id; the description; then the kind's list sections.
template <typename... Sections>
ui::Element tracked_record_view(const Json& record, std::vector<KindBadge> kind_badges,
                                Sections... sections) {
    // A record without a string status shows "unknown", both as text and as the "status-unknown"
    // class.
    auto badges =
        ui::div().cls("artifact-badges").child(status_badge(text(record, "status", "unknown")));
    // `kind_badges` is taken by value, so each value can be moved into its badge.
    for (auto& kind_badge : kind_badges) {
        if (!kind_badge.value.empty())
            badges.child(badge(kind_badge.cls, std::move(kind_badge.value)));
    }
    badges.child(id_badge(record));
    auto view = ui::div()
                    .cls("artifact-detail-view")
                    .child(title(record))
                    .child(std::move(badges))
                    .child(description_section(record));
    (view.child(std::move(sections)), ...);
    return view;
}

ui::Element issue_view(const Json& record) {
    return tracked_record_view(
        record,
        {{"artifact-badge type-badge", text(record, "type")},
         {"artifact-badge priority", text(record, "priority")}},
        list_section(
            list(record, "acceptance_criteria"), "Acceptance Criteria ({})",
            [](const Json& criterion) {
                const auto& done_value = member(criterion, "done");
                // Only a JSON boolean true marks a criterion done; "true" as a string or 1 as a
                // number shows it open.
                const bool done = done_value.is_boolean() && done_value.get<bool>();
                return ui::div()
                    .cls(done ? "artifact-ac done" : "artifact-ac")
                    .child(ui::span().cls("artifact-ac-check").text(done ? "✓" : "○"))
                    .child(ui::span().cls("artifact-ac-text").text(text(criterion, "criterion")));
            }));
}

ui::Element feature_view(const Json& record) {
    return tracked_record_view(
        record, {{"artifact-badge name-badge", text(record, "name")}},
        list_section(list(record, "issues"), "Issues ({})", [](const Json& issue) {
            return ui::div()
                .cls("artifact-issue-row")
                .child(status_badge(text(issue, "status")))
                .child(ui::span().cls("artifact-issue-id").text(text(issue, "id")))
                .child(
                    ui::span().cls("artifact-issue-title").child(name_text(text(issue, "title"))));
        }));
}

ui::Element problem_view(const Json& record) {
    // member returns the null value when "chosen_solution" is missing or not an object, and text
    // then gives an empty id.
    const auto chosen_id = text(member(record, "chosen_solution"), "solution_id");
    return tracked_record_view(
        record, {{"artifact-badge priority", text(record, "priority")}},
        list_section(list(record, "proposed_solutions"), "Proposed Solutions ({})",
                     [&chosen_id](const Json& solution) {
                         const bool chosen = text(solution, "id") == chosen_id;
                         auto header =
                             ui::div()
                                 .cls("artifact-solution-header")
                                 .child(ui::span()
                                            .cls("artifact-solution-title")
                                            .child(name_text(text(solution, "title", "Untitled"))));
                         if (chosen)
                             header.child(badge("artifact-badge chosen-badge", "chosen"));
                         return ui::div()
                             .cls(chosen ? "artifact-solution chosen" : "artifact-solution")
                             .child(std::move(header))
                             .child(markdown("markdown-body artifact-solution-desc",
                                             text(solution, "description")));
                     }),
        list_section(list(record, "notes"), "Notes ({})", [](const Json& note) {
            return ui::div()
                .cls("artifact-note")
                .child(ui::div().cls("artifact-note-time").text(text(note, "created_at_relative")))
                .child(markdown("markdown-body", text(note, "content")));
        }));
}

ui::Element raw_view(const Json& record) {
    // Indents by two spaces, leaves non-ASCII characters unescaped, and replaces invalid UTF-8
    // instead of throwing, so any record renders.
    return ui::pre()
        .cls("ctx-artifact-raw")
        .text(record.dump(2, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

// Kinds match exactly and case-sensitively; "Issue" or an unknown kind falls through to the raw
// JSON view.
ui::Element render_artifact(std::string_view kind, const Json& record) {
    if (kind == "document")
        return document_view(record);
    if (kind == "issue")
        return issue_view(record);
    if (kind == "feature")
        return feature_view(record);
    if (kind == "problem")
        return problem_view(record);
    return raw_view(record);
}

ui::Element markdown_document(std::string cls, const std::vector<std::string>& blocks) {
    std::vector<ui::Element> children;
    children.reserve(blocks.size());
    // Each block gets its own wrapper and its own inner_html, so unbalanced markup in one block
    // cannot swallow the blocks that follow it.
    for (const auto& block : blocks)
        children.push_back(ui::div().cls("md-block").inner_html(block));
    return ui::div().cls(cls).children(std::move(children));
}

}  // namespace telmor::components
