#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pages/chat/landing/landing_state.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

// Starts a chat about a record: its kind, id and title.
using StartRecordChat = std::function<void(std::string, std::string, std::string)>;

// The list tab `tab` (1 to 3): header with the status filter and the order, one page of rows,
// and the pagination. `ordered` holds the positions in `tab_items` that pass the filter, in
// order.
ui::Element record_list_block(const LandingState& state, unsigned tab,
                              const std::vector<std::size_t>& ordered,
                              std::chrono::system_clock::time_point now,
                              const StartRecordChat& start);

}  // namespace telmor::pages
