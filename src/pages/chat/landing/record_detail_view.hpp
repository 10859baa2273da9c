#pragma once

#include "pages/chat/landing/landing_state.hpp"
#include "pages/chat/landing/record_list_view.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

// The detail view of the selected record: the way back, then the record drawn by the record
// renderer with its start button, or the fetch's state.
ui::Element record_detail_view(const LandingState& state, const SelectedRecord& selected,
                               const StartRecordChat& start);

}  // namespace telmor::pages
