/*
 * Picks failure text in order: the transport error, then the agent's own non-empty error, then the
 * fallback.
 */
#include "components/sidebar/load_failure.hpp"

namespace telmor::components {

std::string load_failure(const util::Result<api::ActionResponse>& outcome,
                         std::string_view fallback) {
    // An empty transport error still yields the fallback.
    if (!outcome)
        return outcome.error().empty() ? std::string(fallback) : outcome.error();
    if (outcome->error && !outcome->error->empty())
        return *outcome->error;
    return std::string(fallback);
}

}  // namespace telmor::components
