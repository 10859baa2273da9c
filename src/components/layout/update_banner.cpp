/*
 * Keeps the layout's update state and draws the banner from it. A looping check fills in the found
 * version and release and shows the banner. start_install takes that release through the service's
 * install and restart, recording progress and any error in the same signals. update_banner reads
 * them to show the offer, the progress or the failure.
 */
#include "components/layout/update_banner.hpp"

#include <chrono>

#include "base/log/logger.hpp"
#include "base/runtime/timers.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {

UpdateState use_update_state(const UpdateService& service) {
    UpdateState state{
        ui::use_signal(std::string()),
        ui::use_signal(std::optional<api::UpdateInfo>{}),
        ui::use_signal(false),
        ui::use_signal(false),
        ui::use_signal(std::optional<std::string>{}),
    };
    ui::use_future([state, check = service.check]() -> rt::Task<void> {
        for (;;) {
            // Each found release raises the banner again, so a dismissed offer returns after the
            // next check, about 60 seconds later, for as long as a release is still found.
            if (auto found = co_await check()) {
                state.latest_version.set(found->version);
                state.update_info.set(std::move(*found));
                state.show_update_banner.set(true);
            }
            co_await rt::sleep_for(std::chrono::seconds(60));
        }
    });
    return state;
}

void start_install(const UpdateState& state, const UpdateService& service) {
    auto info = state.update_info.peek();
    if (!info || state.update_installing.peek())
        return;
    state.update_installing.set(true);
    state.update_error.set(std::nullopt);
    // The release is moved into the task, so a newer check that replaces update_info during the
    // install does not change what is installed.
    ui::spawn([state, service, info = std::move(*info)]() -> rt::Task<void> {
        auto error = co_await service.install(info);
        if (!error) {
            // Ends this process once the new one runs; returns only when it could not start.
            auto not_started = service.restart();
            // A restart that returns no reason just ends the task, with installing cleared and the
            // offer shown again.
            state.update_installing.set(false);
            if (!not_started)
                co_return;
            error = "the update is installed, but the new version could not be started: " +
                    *not_started;
        }
        LOG_ERROR("telmor::api::update", "Update install failed: " + *error);
        state.update_installing.set(false);
        state.update_error.set(std::move(error));
    });
}

ui::Element update_banner(const UpdateState& state, const UpdateService& service) {
    if (!state.show_update_banner.read())
        return ui::nothing();
    const auto& version = state.latest_version.read();
    auto banner = ui::div().cls("update-banner");
    if (state.update_installing.read()) {
        return std::move(banner).child(
            ui::span().cls("update-banner-text").text("Installing v" + version + "..."));
    }
    // The error view takes precedence over the offer; its dismiss also clears the error, so the
    // next banner shown starts as an offer.
    if (const auto& error = state.update_error.read()) {
        return std::move(banner)
            .child(
                ui::span().cls("update-banner-text update-error").text("Update failed: " + *error))
            .child(ui::button().cls("update-banner-dismiss").text("×").on("click", [state] {
                state.update_error.set(std::nullopt);
                state.show_update_banner.set(false);
            }));
    }
    return std::move(banner)
        .child(ui::span().cls("update-banner-text").text("v" + version + " available"))
        .child(ui::button()
                   .cls("update-banner-btn")
                   .text("Update now")
                   .on("click", [state, service] { start_install(state, service); }))
        .child(ui::button()
                   .cls("update-banner-dismiss")
                   .text("×")
                   .on("click", [show = state.show_update_banner] { show.set(false); }));
}

}  // namespace telmor::components
