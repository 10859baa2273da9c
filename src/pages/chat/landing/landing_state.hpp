#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "pages/chat/landing/fetch_generations.hpp"
#include "ui/signal.hpp"

namespace telmor::pages {

// The record shown in the detail view: where it was picked (a tab's 0-based position, or
// DOCUMENT_SOURCE), its id and its title.
struct SelectedRecord {
    unsigned source = 0;
    std::string id;
    std::string title;
    friend bool operator==(const SelectedRecord&, const SelectedRecord&) = default;
};

// Every signal of one landing view; copies share them.
struct LandingState {
    ui::Signal<std::string> message_text;
    ui::Signal<unsigned> agent_index;
    ui::Signal<bool> creating_session;
    ui::Signal<std::optional<std::string>> create_error;
    ui::Signal<bool> agent_menu_open;
    ui::Signal<unsigned> current_tab;
    ui::Signal<unsigned> previous_tab;
    ui::Signal<std::array<unsigned, 3>> record_counts;
    ui::Signal<std::vector<Json>> tab_items;
    ui::Signal<bool> tab_loading;
    // Why the list could not be fetched; shown in the list's place instead of "No items".
    ui::Signal<std::optional<std::string>> tab_error;
    ui::Signal<std::size_t> page_index;
    ui::Signal<bool> newest_first;
    ui::Signal<std::string> status_filter;
    ui::Signal<bool> filter_menu_open;
    ui::Signal<std::optional<SelectedRecord>> selected_record;
    ui::Signal<std::optional<Json>> record_detail;
    ui::Signal<bool> detail_loading;
    ui::Signal<std::optional<std::string>> detail_error;
    ui::Signal<std::set<std::string>> starting_chats;
    ui::Signal<std::vector<Json>> recent_activity;
    ui::Signal<std::vector<Json>> document_list;
    ui::Signal<std::vector<Json>> feature_list;
    std::shared_ptr<FetchGenerations> generations;
};

// The current time for the records' ages; a test provides its own as a context.
struct LandingClock {
    std::function<std::chrono::system_clock::time_point()> now;
};

}  // namespace telmor::pages
