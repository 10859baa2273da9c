/*
 * Builds the update service the shell provides: check asks the release API, and install completes
 * at once with an error text that the banner shows.
 */
#include "components/layout/update_service.hpp"

#include "api/update.hpp"

namespace telmor::components {

UpdateService default_update_service() {
    UpdateService service;
    service.check = []() { return api::check_update(); };
    service.install = [](api::UpdateInfo) -> rt::Task<std::optional<std::string>> {
        co_return std::string("installing updates is not available in this build");
    };
    service.restart = [] {};
    return service;
}

}  // namespace telmor::components
