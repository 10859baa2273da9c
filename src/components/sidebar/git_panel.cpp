/*
 * Renders the sidebar's git changes panel for the app's effective path and runs its actions
 * through the agent client. GitChanges builds a Panel of signals and shared counters, and click
 * handlers and spawned tasks capture that Panel by value and write through its signals. A
 * five-second poll and every refreshing action bump refresh_tick, whose effect reruns load_status,
 * and a LoadGeneration ticket lets only the newest load write the lists. start marks the panel
 * busy, sends one request, reports through show and may refresh; show stamps each message with a
 * serial so its timed clear never removes a newer one.
 */
#include "components/sidebar/git_panel.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/load_generation.hpp"
#include "base/runtime/timers.hpp"
#include "base/white_space.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/state/context_panel_state.hpp"
#include "components/name/name_text.hpp"
#include "components/sidebar/git_actions.hpp"
#include "components/sidebar/load_failure.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {
namespace {

using namespace std::chrono_literals;

// Each period the use_future loop bumps refresh_tick, which reloads the status.
constexpr auto poll_period = 5s;
// How long a bottom-bar line stays before its own clear runs.
constexpr auto message_shown_for = 4s;

// A bottom-bar line and the number it was shown under, so that a clear removes only its own.
struct ShownMessage {
    StatusMessage message;
    // Serials start at 1, since show pre-increments the shared counter from 0.
    std::uint64_t serial = 0;
    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

// Handed to every helper and captured by value in handlers and tasks; the field order must match
// the initializer list in GitChanges.
struct Panel {
    chat::AppContext app;
    ContextPanelState context_panel;  // where a row opens its file
    ui::Signal<std::vector<GitFile>> files;
    ui::Signal<std::string> branch;
    // Starts true, and load_status only sets it again while nothing has loaded yet.
    ui::Signal<bool> loading;
    // Becomes true after the first successful load; from then on polls do not bring back
    // "Loading...".
    ui::Signal<bool> loaded;
    ui::Signal<std::optional<std::string>> load_error;  // why the latest status load failed
    // Disables the stage, commit, pull and push buttons while an action runs; start sets it and
    // clears it once the answer is handled.
    ui::Signal<bool> busy;
    // Read by the effect in GitChanges, so each increment reloads the status.
    ui::Signal<std::uint64_t> refresh_tick;
    ui::Signal<std::optional<ShownMessage>> status_message;
    ui::Signal<std::string> commit_message;
    ui::Signal<bool> pull_menu_open;
    ui::Signal<bool> push_menu_open;
    // Shared by every copy of the Panel, so a task's ticket is compared against the latest begin()
    // from any copy.
    std::shared_ptr<LoadGeneration> status_loads;
    // Shared counter behind ShownMessage::serial.
    std::shared_ptr<std::uint64_t> message_serial;
    ui::ScopeHandle owner;  // the panel: its tasks end with it
};

void refresh(const Panel& panel) {
    // Uses peek, not the read the effect depends on, and increments the tick so the effect reruns.
    panel.refresh_tick.set(panel.refresh_tick.peek() + 1);
}

// Example: message A gets serial 3, then B gets 4 within four seconds; A's task wakes, sees serial
// 4 and leaves B, and B is cleared by its own task.
void show(const Panel& panel, StatusMessage message) {
    auto serial = ++*panel.message_serial;
    panel.status_message.set(ShownMessage{std::move(message), serial});
    panel.owner.spawn([panel, serial]() -> rt::Task<void> {
        co_await rt::sleep_for(message_shown_for);
        auto shown = panel.status_message.peek();
        if (shown && shown->serial == serial)
            panel.status_message.set(std::nullopt);
    });
}

// What a finished action does to the panel.
enum class Followed : std::uint8_t { Silently, ByRemoteOutcome, ByCommitOutcome };

// remote only matters for ByRemoteOutcome. The client is taken with peek when the action starts,
// so the request goes to that client even if the context's client changes meanwhile.
void start(const Panel& panel, AgentRequest request, Followed followed, bool refreshes,
           RemoteAction remote = RemoteAction::Pull) {
    panel.busy.set(true);
    panel.owner.spawn([panel, request = std::move(request), followed, refreshes, remote,
                       client = panel.app.client.peek()]() -> rt::Task<void> {
        auto outcome = co_await client.action(request.action, request.params);
        if (followed == Followed::ByRemoteOutcome) {
            show(panel, remote_outcome(remote, outcome));
        } else if (followed == Followed::ByCommitOutcome) {
            auto message = commit_outcome(outcome);
            // The typed message is cleared only after a successful commit, so a failed commit
            // keeps the user's text.
            if (committed(message))
                panel.commit_message.set("");
            show(panel, std::move(message));
        }
        // busy is cleared after the outcome is shown and before the refresh is requested.
        panel.busy.set(false);
        if (refreshes)
            refresh(panel);
    });
}

void set_load_error(const Panel& panel, std::optional<std::string> error) {
    panel.load_error.set(std::move(error));
}

void load_status(const Panel& panel, std::optional<std::string> path, api::AgentClient client) {
    // A ticket is taken even without a path, so a load still running for an earlier path turns
    // stale and cannot refill the cleared lists.
    auto ticket = panel.status_loads->begin();
    if (!path) {
        panel.files.set({});
        panel.branch.set("");
        panel.loading.set(false);
        set_load_error(panel, std::nullopt);
        return;
    }
    // The loading text is shown only until the first successful load.
    if (!panel.loaded.peek())
        panel.loading.set(true);
    panel.owner.spawn([panel, ticket, request = git_status_request(*path),
                       client = std::move(client)]() -> rt::Task<void> {
        auto outcome = co_await client.action(request.action, request.params);
        // A load started later (a new path, a refresh) decides what is shown.
        if (!panel.status_loads->is_current(ticket))
            co_return;
        // A transport failure and an answer that read_git_status rejects are both treated as a
        // failed load.
        auto status = outcome ? read_git_status(*outcome) : std::nullopt;
        // A failed load says nothing about the tree: an empty list would read as a clean one, so
        // the lists stay as they were and the reason is shown; the next poll tries again.
        if (!status) {
            set_load_error(panel, load_failure(outcome, "Could not load the git status"));
            panel.loading.set(false);
            co_return;
        }
        set_load_error(panel, std::nullopt);
        // A status without a branch keeps the branch shown before.
        if (status->branch)
            panel.branch.set(*status->branch);
        panel.files.set(std::move(status->files));
        panel.loading.set(false);
        panel.loaded.set(true);
    });
}

// Retry bumps the tick just as a poll would.
ui::Element load_error_view(const Panel& panel, const std::string& error) {
    return ui::div()
        .cls("gc-load-error")
        .child(ui::span().cls("gc-load-error-text").text(error))
        .child(ui::button().cls("gc-retry").text("Retry").on("click", [panel] { refresh(panel); }));
}

std::vector<std::string> paths_of(const std::vector<GitFile>& files) {
    std::vector<std::string> out;
    out.reserve(files.size());
    for (const auto& file : files)
        out.push_back(file.path);
    return out;
}

// The row's click opens the file as a git tab carrying its status; the small button stages or
// unstages just this path.
ui::Element file_row(const Panel& panel, const GitFile& file, const std::string& cwd, bool busy) {
    auto badge = status_badge(file.status);
    // The row opens its file even while an action runs; the button stops its own click.
    auto row = ui::div()
                   .cls("gc-file")
                   .attr("title", name_title(file.path))
                   .on("click",
                       [panel, path = file.path, status = file.status] {
                           open_tab(panel.context_panel, git_file_tab(path, status), true);
                       })
                   .child(ui::span().cls(badge.css_class).text(badge.letter))
                   .child(ui::span().cls("gc-file-name").child(name_text(file_name(file.path))));
    // Files at the repository root have an empty directory and get no directory span.
    if (auto dir = file_directory(file.path); !dir.empty())
        row.child(ui::span().cls("gc-file-dir").child(name_text(dir)));
    auto button =
        ui::button()
            .cls("gc-file-action")
            .attr("title", file.staged ? "Unstage" : "Stage")
            .text(file.staged ? "\u2212" : "+")
            .on("click", [panel, file, cwd](ui::Event& e) {
                e.stop_propagation();
                // A one-element list reuses the batch request builders.
                std::vector<std::string> one{file.path};
                start(panel,
                      file.staged ? unstage_files_request(cwd, one) : stage_files_request(cwd, one),
                      Followed::Silently, true);
            });
    // Only the button is disabled while busy; the row stays clickable.
    button.disabled(busy);
    return std::move(row).child(std::move(button));
}

// The header button acts on the whole section: "Unstage all" sends an empty list, while "Stage
// all" sends exactly the paths of this section as captured at render. Example heading: "Changes
// (3)".
ui::Element section(const Panel& panel, const std::vector<GitFile>& files, bool staged,
                    const std::string& cwd, bool busy) {
    auto action =
        ui::button()
            .cls("gc-section-action")
            .attr("title", staged ? "Unstage all" : "Stage all")
            .text(staged ? "\u2212" : "+")
            .on("click", [panel, staged, cwd, paths = paths_of(files)] {
                start(panel,
                      staged ? unstage_files_request(cwd, {}) : stage_files_request(cwd, paths),
                      Followed::Silently, true);
            });
    action.disabled(busy);
    auto heading =
        std::string(staged ? "Staged (" : "Changes (") + std::to_string(files.size()) + ")";
    auto out = ui::div()
                   .cls("gc-section")
                   .child(ui::div()
                              .cls("gc-section-header")
                              .child(ui::span().text(std::move(heading)))
                              .child(std::move(action)));
    for (const auto& file : files)
        out.child(file_row(panel, file, cwd, busy));
    return out;
}

// Closes the menu it belongs to before starting; refreshes is passed on unchanged, false for Fetch
// and both push items.
ui::Element remote_item(const Panel& panel, const std::string& cwd, const char* css,
                        const char* label, RemoteAction action, bool refreshes,
                        ui::Signal<bool> menu) {
    return ui::div().cls(css).text(label).on("click", [panel, cwd, action, refreshes, menu] {
        menu.set(false);
        start(panel, remote_request(cwd, action), Followed::ByRemoteOutcome, refreshes, action);
    });
}

ui::Element bottom_bar(const Panel& panel, const std::string& cwd, bool any_files, bool any_staged,
                       bool busy) {
    auto bar = ui::div().cls("gc-bottom");
    // read subscribes the render to the message, so a set or a clear redraws the bar.
    if (const auto& shown = panel.status_message.read())
        bar.child(ui::div()
                      .cls(shown->message.is_error ? "gc-status-msg gc-status-error"
                                                   : "gc-status-msg gc-status-ok")
                      .text(shown->message.text));
    const auto& message = panel.commit_message.read();
    // The commit box appears only when there are changed files.
    if (any_files)
        bar.child(ui::textarea()
                      .cls("gc-commit-input")
                      .attr("placeholder", "Commit message...")
                      .attr("rows", "2")
                      .value(message)
                      .on("input", [panel](ui::Event& e) { panel.commit_message.set(e.value()); }));
    auto actions = ui::div().cls("gc-actions");
    if (any_files) {
        // The commit button is disabled while busy, with nothing staged, or with a blank message;
        // the click still checks commit_request and the any_staged value captured at render.
        const bool blank = trim_white_space(message).empty();
        actions.child(ui::button()
                          .cls("gc-action-btn gc-btn-commit")
                          .attr("title", any_staged ? "Commit staged changes" : "Stage files first")
                          .text("✓ Commit")
                          .on("click",
                              [panel, cwd, any_staged] {
                                  auto request = commit_request(cwd, panel.commit_message.peek());
                                  if (request && any_staged)
                                      start(panel, std::move(*request), Followed::ByCommitOutcome,
                                            true);
                              })
                          .disabled(busy || !any_staged || blank));
    }
    auto pull = ui::div().cls("gc-split-btn");
    pull.child(ui::button()
                   .cls("gc-action-btn gc-btn-pull gc-split-main")
                   .attr("title", "Pull from remote")
                   .text("↓ Pull")
                   .on("click",
                       [panel, cwd] {
                           // The main buttons close both menus before starting.
                           panel.pull_menu_open.set(false);
                           panel.push_menu_open.set(false);
                           start(panel, remote_request(cwd, RemoteAction::Pull),
                                 Followed::ByRemoteOutcome, true, RemoteAction::Pull);
                       })
                   .disabled(busy));
    pull.child(ui::button()
                   .cls("gc-split-arrow")
                   .text("▾")
                   .on("click",
                       [panel] {
                           // Each arrow toggles its own menu and closes the other, so at most one
                           // dropdown is open.
                           panel.push_menu_open.set(false);
                           panel.pull_menu_open.set(!panel.pull_menu_open.peek());
                       })
                   .disabled(busy));
    if (panel.pull_menu_open.read())
        pull.child(ui::div()
                       .cls("gc-dropdown")
                       .child(remote_item(panel, cwd, "gc-dropdown-item", "Pull (rebase)",
                                          RemoteAction::PullRebase, true, panel.pull_menu_open))
                       .child(remote_item(panel, cwd, "gc-dropdown-item", "Fetch",
                                          RemoteAction::Fetch, false, panel.pull_menu_open)));
    auto push = ui::div().cls("gc-split-btn");
    push.child(ui::button()
                   .cls("gc-action-btn gc-btn-push gc-split-main")
                   .attr("title", "Push to remote")
                   .text("↑ Push")
                   .on("click",
                       [panel, cwd] {
                           panel.pull_menu_open.set(false);
                           panel.push_menu_open.set(false);
                           // Push does not refresh after it finishes; the next poll picks up any
                           // change within five seconds.
                           start(panel, remote_request(cwd, RemoteAction::Push),
                                 Followed::ByRemoteOutcome, false, RemoteAction::Push);
                       })
                   .disabled(busy));
    push.child(ui::button()
                   .cls("gc-split-arrow")
                   .text("▾")
                   .on("click",
                       [panel] {
                           panel.pull_menu_open.set(false);
                           panel.push_menu_open.set(!panel.push_menu_open.peek());
                       })
                   .disabled(busy));
    if (panel.push_menu_open.read())
        push.child(
            ui::div()
                .cls("gc-dropdown")
                .child(remote_item(panel, cwd, "gc-dropdown-item gc-dropdown-danger", "Force push",
                                   RemoteAction::ForcePush, false, panel.push_menu_open))
                .child(remote_item(panel, cwd, "gc-dropdown-item", "Push (set upstream)",
                                   RemoteAction::PushSetUpstream, false, panel.push_menu_open)));
    actions.child(std::move(pull)).child(std::move(push));
    return std::move(bar).child(std::move(actions));
}

}  // namespace

ui::Element GitChanges() {
    auto app = ui::use_context<chat::AppContext>();
    // Aggregate initialization: each hook lines up with a Panel field in declaration order, so
    // reordering either side mismatches them. loading starts true, so the first render shows
    // "Loading...".
    Panel panel{
        app,
        ui::use_context<ContextPanelState>(),
        ui::use_signal(std::vector<GitFile>{}),
        ui::use_signal(std::string()),
        ui::use_signal(true),
        ui::use_signal(false),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(false),
        ui::use_signal(std::uint64_t{0}),
        ui::use_signal(std::optional<ShownMessage>{}),
        ui::use_signal(std::string()),
        ui::use_signal(false),
        ui::use_signal(false),
        ui::use_hook([] { return std::make_shared<LoadGeneration>(); }),
        ui::use_hook([] { return std::make_shared<std::uint64_t>(0); }),
        ui::this_scope(),
    };

    // Captures only the tick signal and loops until the panel's future ends.
    ui::use_future([tick = panel.refresh_tick]() -> rt::Task<void> {
        for (;;) {
            co_await rt::sleep_for(poll_period);
            tick.set(tick.peek() + 1);
        }
    });
    ui::use_effect([panel] {
        (void)panel.refresh_tick.read();
        auto path = panel.app.effective_path();
        load_status(panel, std::move(path), panel.app.client.read());
    });

    auto path = app.effective_path();
    auto root = ui::div().cls("git-changes");
    // Without a project only the hint and an empty list are shown.
    if (!path) {
        root.child(ui::div().cls("gc-empty").text("Select a project to see changes"));
        return std::move(root).child(ui::div().cls("gc-file-list"));
    }
    const auto& branch = panel.branch.read();
    if (!branch.empty())
        root.child(ui::div()
                       .cls("gc-branch")
                       .child(ui::span().cls("gc-branch-icon").text("⎇"))
                       .child(ui::span().child(name_text(branch))));

    const auto& files = panel.files.read();
    const bool busy = panel.busy.read();
    std::vector<GitFile> staged;
    std::vector<GitFile> changes;
    // Splits files into staged and unstaged, keeping the order of the status answer.
    for (const auto& file : files)
        (file.staged ? staged : changes).push_back(file);
    auto list = ui::div().cls("gc-file-list");
    const auto& load_error = panel.load_error.read();
    // A load error is shown above whatever lists were loaded before, since a failed load leaves
    // them in place.
    if (load_error)
        list.child(load_error_view(panel, *load_error));
    if (files.empty()) {
        // With an error and no files, neither the loading text nor "Working tree clean" is shown.
        if (!load_error)
            list.child(panel.loading.read() ? ui::div().cls("gc-loading").text("Loading...")
                                            : ui::div().cls("gc-empty").text("Working tree clean"));
    } else {
        if (!staged.empty())
            list.child(section(panel, staged, true, *path, busy));
        if (!changes.empty())
            list.child(section(panel, changes, false, *path, busy));
    }
    return std::move(root)
        .child(std::move(list))
        .child(bottom_bar(panel, *path, !files.empty(), !staged.empty(), busy));
}

}  // namespace telmor::components
