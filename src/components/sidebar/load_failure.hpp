#pragma once

#include <string>
#include <string_view>

#include "api/types.hpp"
#include "util/result.hpp"

namespace telmor::components {

// Why a load brought nothing to show, in words for the user: the agent's own reason when it
// refused, the transport's when no answer came, else `fallback`.
std::string load_failure(const util::Result<api::ActionResponse>& outcome,
                         std::string_view fallback);

}  // namespace telmor::components
