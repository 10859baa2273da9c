/*
 * Builds the status bar's branch trigger and the popover that lists branches to switch to. The
 * trigger calls toggle_branches, which asks the agent for the branch list before opening the
 * popover. branch_popover renders state.branches, and each row calls check_out, which runs a
 * checkout and then reads the branch back through git.status. The branch, branches, switching and
 * show_branches signals are shared across the whole status bar, so the trigger, the popover and
 * the poll all see the same values.
 */
#include <utility>

#include "components/name/name_text.hpp"
#include "components/status_bar/service_entry.hpp"
#include "components/status_bar/status_bar_parts.hpp"
#include "components/status_bar/status_poll.hpp"
#include "ui/hooks.hpp"

namespace telmor::components::status_bar {
namespace {

// Opens the popover once the list has come back; a failed fetch opens it with the old list.
void toggle_branches(const State& state) {
    // A second click closes the popover at once, without fetching again.
    if (state.show_branches.peek()) {
        state.show_branches.set(false);
        return;
    }
    // The client and the path are captured when the click happens, so the fetch uses those values
    // even if they change while it runs.
    ui::spawn([client = state.app.client.peek(), params = git_params(state.app.effective_path()),
               branches = state.branches, show = state.show_branches]() -> rt::Task<void> {
        auto answer = co_await client.action("git.branch", params);
        // Only an object answer with an array under "branches" replaces the list; any other answer
        // leaves state.branches as it was.
        if (answer && answer.value().data && answer.value().data->is_object()) {
            const Json& data = *answer.value().data;
            if (auto list = data.find("branches"); list != data.end() && list->is_array())
                branches.set(read_branches(*list));
        }
        show.set(true);
    });
}

void check_out(const State& state, const std::string& name) {
    // Nothing happens when the current branch is clicked or while another switch is running, so
    // checkouts never overlap.
    if (name == state.branch.peek() || state.switching.peek())
        return;
    state.switching.set(true);
    // Parameters are built outside the coroutine: g++ 12 miscompiles braced JSON inside one.
    // The checkout is taken once: the switch and the branch read back are of the same one.
    const auto cwd = state.app.effective_path();
    Json params = git_params(cwd, {{"branch", name}});
    ui::spawn([client = state.app.client.peek(), params, status_params = git_params(cwd),
               state]() -> rt::Task<void> {
        (void)co_await client.action("git.checkout", params);
        auto status = co_await client.action("git.status", status_params);
        if (status && status.value().data && status.value().data->is_object()) {
            const Json& data = *status.value().data;
            if (auto branch = data.find("branch"); branch != data.end() && branch->is_string())
                state.branch.set(branch->get<std::string>());
        }
        // The guard is cleared and the popover closed whether or not either call succeeded, so
        // check_out accepts clicks again afterwards.
        state.switching.set(false);
        state.show_branches.set(false);
    });
}

}  // namespace

ui::Element branch_popover(const State& state) {
    if (!state.show_branches.read())
        return ui::nothing();
    const auto& current = state.branch.read();
    auto list = ui::div().cls("sb-branch-popover-list");
    // While a checkout runs, a "Switching..." row comes before the list; the other rows still take
    // clicks, but check_out ignores them.
    if (state.switching.read())
        list.child(ui::div().cls("sb-branch-item sb-branch-switching").text("Switching..."));
    for (const auto& name : state.branches.read()) {
        const bool is_current = name == current;
        auto row = ui::div()
                       .cls(is_current ? "sb-branch-item sb-branch-current" : "sb-branch-item")
                       .on("click", [state, name](ui::Event& e) {
                           // The click stops here, so enclosing elements never receive it.
                           e.stop_propagation();
                           check_out(state, name);
                       });
        if (is_current)
            row.child(ui::span().cls("sb-branch-check").text("✓"));
        list.child(std::move(row).child(ui::span().cls("sb-branch-name").child(name_text(name))));
    }
    return ui::div()
        .cls("sb-branch-popover")
        .child(ui::div().cls("sb-branch-popover-header").text("Switch branch"))
        .child(std::move(list));
}

ui::Element branch_trigger(const State& state) {
    const auto& branch = state.branch.read();
    // Hidden until a branch has been read, and for users without the developer role.
    if (branch.empty() || !state.app.has_dev_role())
        return ui::nothing();
    std::vector<ui::Element> parts;
    parts.push_back(ui::div()
                        .cls("status-item clickable sb-branch-trigger")
                        .on("click", [state] { toggle_branches(state); })
                        .child(ui::span().cls("status-git-icon").text("⎇"))
                        .child(ui::span().child(name_text(branch)))
                        .child(ui::span().cls("sb-branch-chevron").text("▴")));
    // The separator sits in the same fragment as the trigger, so it disappears along with it.
    parts.push_back(ui::div().cls("status-separator"));
    return ui::fragment(std::move(parts));
}

}  // namespace telmor::components::status_bar
