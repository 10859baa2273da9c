/*
 * Shows a service's log, refreshed in a loop, with level buttons and a text search.
 * use_refresh_loop writes the fetched entries into a signal. ServiceLogView reads that signal,
 * filters the entries by level and search text, and draws one keyed row per kept entry. A change
 * of client or service name cancels the running loop and starts a new one.
 */
#include "components/context_panel/service_log_view.hpp"

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/runtime/timers.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/service_log_query.hpp"
#include "components/context_panel/text/log_entries.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {
namespace {

constexpr std::array<const char*, 5> level_buttons = {"ALL", "ERROR", "WARN", "INFO", "DEBUG"};

// Without a provided ServiceLogSettings the pause between refreshes defaults to two seconds.
ServiceLogSettings settings_in_scope() {
    if (auto* provided = ui::try_use_context<ServiceLogSettings>())
        return *provided;
    return ServiceLogSettings{std::chrono::milliseconds(2000)};
}

// Refreshes for the life of the view: one query, then the pause, then the next. A query never
// starts while another is in flight, however slowly the agent answers; a new client or service
// name ends the loop (a reply still on its way is dropped) and starts another at once.
void use_refresh_loop(ui::Signal<api::AgentClient> client, ui::Signal<std::string> name,
                      ui::Signal<std::vector<Json>> entries) {
    const auto settings = settings_in_scope();
    // Kept across effect runs, so a rerun can tell whether the service name changed or only the
    // client did.
    auto last_name = ui::use_hook([] { return std::make_shared<std::optional<std::string>>(); });
    ui::use_effect([client, name, entries, settings, last_name]() -> std::function<void()> {
        auto current_client = client.read();
        auto current_name = name.read();
        // Another service's entries never stand under this service's name.
        if (*last_name && **last_name != current_name)
            entries.set({});
        *last_name = current_name;
        auto loop = [client = std::move(current_client), name = std::move(current_name), entries,
                     settings]() -> rt::Task<void> {
            // Each pass waits for the query to finish before it sleeps, so a slow agent stretches
            // the cycle instead of piling up queries.
            for (;;) {
                auto fresh = co_await query_service_log(client, name);
                entries.set(std::move(fresh));
                co_await rt::sleep_for(settings.refresh_pause);
            }
        };
        auto running =
            std::make_shared<rt::TaskHandle>(rt::spawn(rt::ui_executor(), std::move(loop)));
        // The returned cleanup cancels the loop when the effect reruns or the view goes away, so a
        // reply still in flight never writes into `entries`.
        return [running] { running->cancel(); };
    });
}

ui::Element log_row(const Json& entry, std::string key) {
    const auto line = log_line(entry);
    auto row = ui::div()
                   .key(std::move(key))
                   .cls("ctx-log-line")
                   .child(ui::span().cls("ctx-log-ts").text(line.time))
                   .child(ui::span().cls(line.level_class).text(line.level));
    if (!line.source.empty())
        row.child(ui::span()
                      .cls(line.source == "desktop" ? "ctx-log-source desktop" : "ctx-log-source")
                      .attr("title", line.source)
                      .text(line.source));
    auto message = ui::span().cls("ctx-log-msg").text(line.message);
    if (!line.fields.empty())
        message.child(ui::span().cls("ctx-log-fields").text(" " + line.fields));
    row.child(std::move(message));
    if (!line.target.empty())
        row.child(ui::span().cls("ctx-log-target").attr("title", line.target).text(line.target));
    return row;
}

}  // namespace

ui::Element ServiceLogView(const ServiceLogViewProps& props) {
    auto entries = ui::use_signal(std::vector<Json>{});
    auto level = ui::use_signal(std::string("ALL"));
    auto search = ui::use_signal(std::string());
    auto name = ui::use_latest(props.name);
    auto app = ui::use_context<chat::AppContext>();
    use_refresh_loop(app.client, name, entries);

    // `kept` holds indexes into `all`, not copies, so each row reads its entry through `all[*it]`.
    const LogFilter filter{level.read(), search.read()};
    const auto& all = entries.read();
    const auto kept = filter_logs(all, filter);

    auto filters = ui::div().cls("ctx-logs-filters");
    for (const char* label : level_buttons) {
        filters.child(ui::button()
                          .cls(filter.level == label ? "ctx-log-filter active" : "ctx-log-filter")
                          .text(label)
                          .on("click", [level, label] { level.set(label); }));
    }
    auto search_row =
        ui::div()
            .cls("ctx-logs-search-row")
            .child(ui::input()
                       .cls("ctx-logs-search")
                       .attr("type", "text")
                       .attr("placeholder", "Search logs...")
                       .value(filter.search)
                       .on("input", [search](ui::Event& e) { search.set(e.value()); }));
    // The count appears only while the level or search narrows the list, for example "12/80".
    if (filter.narrows())
        search_row.child(ui::span()
                             .cls("ctx-logs-match-count")
                             .text(std::to_string(kept.size()) + "/" + std::to_string(all.size())));

    auto content = ui::div().cls("ctx-logs-content");
    // The wording depends only on the search text: a level filter that matches nothing with an
    // empty search still reads "No log entries".
    if (kept.empty())
        content.child(ui::div()
                          .cls("ctx-logs-empty")
                          .text(filter.search.empty() ? "No log entries" : "No matching entries"));
    // Rows are keyed by their entry, so a refresh that brought ten new entries adds ten rows
    // and moves none of the others' DOM.
    std::map<std::string, std::size_t> seen;
    std::vector<ui::Element> rows;
    rows.reserve(kept.size());
    // Walks the kept entries backwards, so the rows appear in reverse of the filter's order.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const auto& entry = all[*it];
        auto key = log_row_key(entry, 0);
        // Identical entries would share a key; the occurrence number tells them apart, so three
        // equal entries get keys for occurrences 0, 1 and 2.
        const auto occurrence = seen[key]++;
        rows.push_back(
            log_row(entry, occurrence == 0 ? std::move(key) : log_row_key(entry, occurrence)));
    }
    content.children(std::move(rows));

    return ui::div()
        .cls("ctx-logs")
        .child(ui::div()
                   .cls("ctx-logs-toolbar")
                   .child(std::move(filters))
                   .child(std::move(search_row)))
        .child(std::move(content));
}

}  // namespace telmor::components
