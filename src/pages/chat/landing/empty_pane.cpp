/*
 * Renders a pane's landing view from one set of local signals, shared by the loaders, the blocks
 * and the composer. use_landing_state creates the signals, use_landing_loads attaches one effect
 * per fetch kind, and EmptyPane picks the blocks to show from the selected record and the current
 * tab. Starting a chat, whether from a record or from the composer, runs in a spawned task, with a
 * session target built from the client and node name current at that moment.
 */
#include "pages/chat/landing/empty_pane.hpp"

#include "base/white_space.hpp"
#include "chat/agents.hpp"
#include "chat/state/contexts.hpp"
#include "pages/chat/landing/landing_composer.hpp"
#include "pages/chat/landing/landing_loads.hpp"
#include "pages/chat/landing/nav_column.hpp"
#include "pages/chat/landing/overview.hpp"
#include "pages/chat/landing/record_detail_view.hpp"
#include "pages/chat/landing/record_list.hpp"
#include "pages/chat/landing/record_list_view.hpp"
#include "pages/chat/landing/session_start.hpp"
#include "ui/outliving_tasks.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

// The initial view is tab 0 (the overview) with the first agent, newest first, status filter
// "all", zero record counts, and nothing selected or loading.
LandingState use_landing_state() {
    using ui::use_signal;
    LandingState s;
    s.message_text = use_signal(std::string());
    s.agent_index = use_signal(0u);
    s.creating_session = use_signal(false);
    s.create_error = use_signal(std::optional<std::string>{});
    s.agent_menu_open = use_signal(false);
    s.current_tab = use_signal(0u);
    s.previous_tab = use_signal(0u);
    s.record_counts = use_signal(std::array<unsigned, 3>{0, 0, 0});
    s.tab_items = use_signal(std::vector<Json>{});
    s.tab_loading = use_signal(false);
    s.tab_error = use_signal(std::optional<std::string>{});
    s.page_index = use_signal(std::size_t{0});
    s.newest_first = use_signal(true);
    s.status_filter = use_signal(std::string("all"));
    s.filter_menu_open = use_signal(false);
    s.selected_record = use_signal(std::optional<SelectedRecord>{});
    s.record_detail = use_signal(std::optional<Json>{});
    s.detail_loading = use_signal(false);
    s.detail_error = use_signal(std::optional<std::string>{});
    s.starting_chats = use_signal(std::set<std::string>{});
    s.recent_activity = use_signal(std::vector<Json>{});
    s.document_list = use_signal(std::vector<Json>{});
    s.feature_list = use_signal(std::vector<Json>{});
    // The generation counters are created through use_hook behind a shared_ptr, so every copy of
    // the state, including those captured by effects and spawned loads, shares one set of
    // counters.
    s.generations = ui::use_hook([] { return std::make_shared<FetchGenerations>(); });
    return s;
}

// The fetches, each re-run when a signal it reads changes. A run supersedes the answers of the
// earlier runs of its kind.
void use_landing_loads(const LandingState& s, const chat::AppContext& app) {
    // Counts, activity and tree each reload when the client or the active project changes, since
    // those are the only signals their effects read.
    ui::use_effect([s, app] {
        auto client = app.client.read();
        auto project = app.active_project_name.read();
        const auto generation = s.generations->begin(FetchKind::Counts);
        ui::spawn([=]() { return load_record_counts(client, project, s, generation); });
    });
    ui::use_effect([s, app] {
        auto client = app.client.read();
        auto project = app.active_project_name.read();
        const auto generation = s.generations->begin(FetchKind::Activity);
        ui::spawn([=]() { return load_recent_activity(client, project, s, generation); });
    });
    ui::use_effect([s, app] {
        auto client = app.client.read();
        auto project = app.active_project_name.read();
        const auto generation = s.generations->begin(FetchKind::Tree);
        ui::spawn([=]() { return load_nav_tree(client, project, s, generation); });
    });
    ui::use_effect([s, app] {
        const unsigned tab = s.current_tab.read();
        (void)s.newest_first.read();
        (void)s.status_filter.read();
        auto client = app.client.read();
        auto project = app.active_project_name.read();
        // Leaving the list tabs drops whatever list answer is still on its way.
        const auto generation = s.generations->begin(FetchKind::List);
        // Tab 0 is the overview, and only tabs 1 to LANDING_TABS.size() are lists; any other tab
        // returns after the generation has already moved on.
        if (tab == 0 || tab > LANDING_TABS.size())
            return;
        // A new list, order or filter always starts at the first page, with the loading flag
        // raised and the old error cleared before the fetch.
        s.page_index.set(0);
        s.tab_loading.set(true);
        s.tab_error.set(std::nullopt);
        ui::spawn([=]() { return load_tab_items(client, project, tab, s, generation); });
    });
    ui::use_effect([s, app] {
        const auto selected = s.selected_record.read();
        auto client = app.client.read();
        // The generation is begun before the null check, so clearing the selection also drops a
        // detail answer still on its way.
        const auto generation = s.generations->begin(FetchKind::Detail);
        if (!selected)
            return;
        s.detail_loading.set(true);
        s.detail_error.set(std::nullopt);
        s.record_detail.set(std::nullopt);
        const auto call = show_call_for_source(selected->source);
        ui::spawn([=]() { return load_record_detail(client, call, selected->id, s, generation); });
    });
}

}  // namespace

ui::Element EmptyPane(const EmptyPaneProps& p) {
    const auto app = ui::use_context<chat::AppContext>();
    const auto panes = ui::use_context<chat::PaneContext>();
    const auto store = ui::use_context<chat::ChatStore>();
    const auto* clock = ui::try_use_context<LandingClock>();
    const auto state = use_landing_state();
    use_landing_loads(state, app);
    const auto outliving = ui::try_use_context<ui::OutlivingTasks>();
    // Holds indices into tab_items in display order for the current list tab; the result is empty
    // on the overview or on an out-of-range tab.
    const auto ordered = ui::use_memo([state] {
        const unsigned tab = state.current_tab.read();
        if (tab == 0 || tab > LANDING_TABS.size())
            return std::vector<std::size_t>{};
        return ordered_matches(state.tab_items.read(), LANDING_TABS[tab - 1].status_key,
                               state.status_filter.read(), state.newest_first.read());
    });

    const auto pane_id = p.pane_id;
    // Built at spawn time with peek, so a start uses the client and node name current when the
    // user acts, not those of the render that made the closure.
    auto target = [app, panes, store, pane_id] {
        return SessionStartTarget{app.client.peek(),    store,         panes.pane_layout, pane_id,
                                  app.node_name.peek(), app.node_error};
    };
    auto spawn_outliving = [outliving](auto body) {
        if (outliving)
            outliving->spawn(std::move(body));
        else
            ui::spawn(std::move(body));
    };

    StartRecordChat start_record_chat = [state, app, target, spawn_outliving](
                                            std::string kind, std::string id, std::string title) {
        auto project_id = app.active_project_id.peek();
        // The record's id is added to starting_chats before the task starts, and the task receives
        // that signal itself.
        state.starting_chats.update([&](std::set<std::string>& ids) { ids.insert(id); });
        spawn_outliving(
            [t = target(), kind, id, title, project_id, starting = state.starting_chats]() {
                return chat_about_record(t, kind, id, title, project_id, starting);
            });
    };

    auto submit = [state, app, target, spawn_outliving] {
        const auto text = state.message_text.peek();
        // Whitespace-only text does nothing, and so does a second submit while a session is still
        // being created.
        if (trim_white_space(text).empty() || state.creating_session.peek())
            return;
        state.creating_session.set(true);
        state.create_error.set(std::nullopt);
        // The field is emptied at once. The typed text travels to start_new_session, which
        // receives the creating and error signals as its outcome.
        state.message_text.set(std::string());
        const unsigned index = state.agent_index.peek();
        // An agent index past the end of AGENT_OPTIONS falls back to the first agent.
        const auto& agent = chat::AGENT_OPTIONS[index < chat::AGENT_OPTIONS.size() ? index : 0];
        spawn_outliving([t = target(), model = std::string(agent.model),
                         project_id = app.active_project_id.peek(), text,
                         outcome = StartOutcome{state.creating_session, state.create_error}]() {
            return start_new_session(t, model, project_id, text, outcome);
        });
    };

    // A LandingClock context with a now function sets the time the blocks use; without one, the
    // system clock does.
    const auto now =
        clock != nullptr && clock->now ? clock->now() : std::chrono::system_clock::now();
    // The detail view replaces both slots; otherwise the Overview and the list each keep a slot
    // of their own.
    const auto selected = state.selected_record.read();
    const unsigned tab = state.current_tab.read();
    auto content = ui::div().cls("pane-content");
    if (selected) {
        content.child(record_detail_view(state, *selected, start_record_chat));
    } else {
        // With nothing selected, tab 0 shows the overview and a list tab shows its list; any other
        // tab value shows neither, which leaves only the composer.
        content.child(tab == 0 ? overview_block(state, app.active_project_name.read(), now)
                               : ui::nothing());
        content.child(tab >= 1 && tab <= LANDING_TABS.size()
                          ? record_list_block(state, tab, ordered.read(), now, start_record_chat)
                          : ui::nothing());
    }
    content.child(landing_composer(state, submit));

    return ui::div()
        .cls("chat-panel")
        .attr("data-pane-id", std::to_string(p.pane_id))
        .child(ui::div().cls("landing-layout").child(nav_column(state)).child(std::move(content)));
}

}  // namespace telmor::pages
