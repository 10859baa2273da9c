#include "shell/default_update_service.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "api/update.hpp"
#include "app/startup_logging.hpp"
#include "base/build_info.hpp"
#include "base/home_dir.hpp"
#include "updater/install.hpp"
#include "updater/names.hpp"
#include "updater/restart.hpp"

namespace telmor::shell {

components::UpdateService default_update_service() {
    components::UpdateService service;
    service.check = []() { return api::check_update(); };
    service.install = [](api::UpdateInfo info) -> rt::Task<std::optional<std::string>> {
        auto installed = co_await updater::download_and_install(std::move(info),
                                                                updater::default_install_options());
        if (!installed)
            co_return installed.error();
        co_return std::nullopt;
    };
    service.restart = []() -> std::optional<std::string> {
        // Our own channel's bundle, whatever channel the release named.
        const auto bundle = std::filesystem::path(home_dir().value_or("/tmp")) / "Applications" /
                            std::string(updater::channel_app_name(build::channel));
        auto started = updater::relaunch(bundle);
        if (!started)
            return started.error();
        // The log is written out, then the process ends at once: static destructors would race
        // the runtime's threads, and whatever this process holds (its sockets among them) should
        // be free for the new one as soon as it wants them.
        app::flush_log_database();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    };
    return service;
}

}  // namespace telmor::shell
