#pragma once

#include <cstdint>
#include <string>

#include "api/agent_client.hpp"
#include "base/runtime/task.hpp"
#include "pages/chat/landing/landing_state.hpp"
#include "pages/chat/landing/landing_tabs.hpp"

// The landing view's fetches. Each is given the generation its caller began for its kind and
// writes the view's signals only while that generation is still the newest.
namespace telmor::pages {

// Counters of the Overview; a failed call or an answer without data keeps the previous ones.
rt::Task<void> load_record_counts(api::AgentClient client, std::string project, LandingState state,
                                  std::uint64_t generation);
// The newest problems and issues; a failing half contributes nothing.
rt::Task<void> load_recent_activity(api::AgentClient client, std::string project,
                                    LandingState state, std::uint64_t generation);
// The Documents and Features trees; each keeps its previous list on a failed call.
rt::Task<void> load_nav_tree(api::AgentClient client, std::string project, LandingState state,
                             std::uint64_t generation);
// The records of list tab `tab` (1 to 3). A failure leaves the list empty with its reason.
rt::Task<void> load_tab_items(api::AgentClient client, std::string project, unsigned tab,
                              LandingState state, std::uint64_t generation);
// One record for the detail view.
rt::Task<void> load_record_detail(api::AgentClient client, ShowCall call, std::string id,
                                  LandingState state, std::uint64_t generation);

}  // namespace telmor::pages
