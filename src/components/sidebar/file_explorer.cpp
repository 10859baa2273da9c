/*
 * Shows the sidebar's file tree for the app's effective path and runs its rename and delete
 * actions. An effect starts load_tree whenever the client changes; every load takes a ticket from
 * the shared LoadGeneration, so only the latest load started writes rows, and a failed load keeps
 * the old rows, shows its reason and tries again after five seconds. Rows are rendered depth-first
 * through expanded folders; a right-click opens the entry menu, whose actions are planned against
 * the root the tree came from, sent, and followed by a reload. All tasks run on the explorer's own
 * scope.
 */
#include "components/sidebar/file_explorer.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/load_generation.hpp"
#include "base/runtime/timers.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/state/context_panel_state.hpp"
#include "components/name/name_text.hpp"
#include "components/sidebar/file_actions.hpp"
#include "components/sidebar/load_failure.hpp"
#include "components/sidebar/session_menu.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {
namespace {

// A failed load is tried again after this long, as the git panel polls, until one succeeds.
constexpr auto retry_after = std::chrono::seconds(5);

// x and y are the event's client coordinates, used as the menu's left and top.
struct EntryMenu {
    TreeNode entry;  // without its children: the menu needs only the entry itself
    double x = 0;
    double y = 0;
    friend bool operator==(const EntryMenu&, const EntryMenu&) = default;
};

// Copied by value into every handler and task; the shared LoadGeneration is one counter for all
// copies. FileExplorer fills it by position, so the order of its fields matters.
struct Explorer {
    chat::AppContext app;
    ContextPanelState context_panel;  // where a file row opens its file
    ui::Signal<std::vector<TreeNode>> tree;
    ui::Signal<std::optional<std::string>> tree_root;  // the root the shown tree came from
    ui::Signal<bool> loading;
    // Set by the first successful load; afterwards reloads no longer raise `loading`.
    ui::Signal<bool> tree_loaded;
    ui::Signal<std::optional<std::string>> load_error;  // why the latest load brought no tree
    ui::Signal<std::set<std::string>> expanded;
    ui::Signal<std::optional<EntryMenu>> context_menu;
    ui::Signal<std::optional<std::string>> renaming;
    ui::Signal<std::string> rename_value;
    std::shared_ptr<LoadGeneration> loads;
    ui::ScopeHandle owner;  // the explorer: its tasks end with it
};

void apply_tree(const Explorer& explorer, std::optional<std::string> root,
                std::vector<TreeNode> tree) {
    // Root and tree change only together, so tree_root always names where the shown rows came
    // from; the rename and delete plans rely on it.
    explorer.tree_root.set(std::move(root));
    explorer.tree.set(std::move(tree));
}

void set_load_error(const Explorer& explorer, std::optional<std::string> error) {
    explorer.load_error.set(std::move(error));
}

// Loads the tree of `root`; only the latest load started decides the rows. A failed load shows
// why and is tried again until a later load supersedes it; `retry` keeps the reason shown while
// the next try runs.
void load_tree(const Explorer& explorer, std::optional<std::string> root, api::AgentClient client,
               bool retry = false) {
    // The ticket is taken first, so even a load with no root supersedes one still in flight.
    auto ticket = explorer.loads->begin();
    if (!retry)
        set_load_error(explorer, std::nullopt);
    // The loading state is shown only before the first tree arrives; later reloads keep the old
    // rows in place.
    if (!explorer.tree_loaded.peek())
        explorer.loading.set(true);
    if (!root) {
        // Nothing was loaded: a root that comes later still shows its loading state first.
        apply_tree(explorer, std::nullopt, {});
        explorer.loading.set(false);
        return;
    }
    explorer.owner.spawn(
        [explorer, ticket, root = std::move(root), client = std::move(client)]() -> rt::Task<void> {
            auto request = tree_request(*root);
            auto outcome = co_await client.action(request.action, request.params);
            // A later load (a new root, a retry, or a reload after an action) started while this
            // one waited: its answer is dropped.
            if (!explorer.loads->is_current(ticket))
                co_return;
            auto tree = outcome ? read_tree(*outcome) : std::nullopt;
            // A failed load says nothing about the files: an empty list would read as an empty
            // folder, so the rows stay as they were and the reason is shown instead.
            if (!tree) {
                set_load_error(explorer, load_failure(outcome, "Could not load the files"));
                explorer.loading.set(false);
                // After the pause the retry loads the path and client current then, not this
                // load's, so a root change meanwhile is followed; a load started during the pause
                // means no retry at all.
                co_await rt::sleep_for(retry_after);
                if (explorer.loads->is_current(ticket))
                    load_tree(explorer, explorer.app.effective_path(), explorer.app.client.peek(),
                              true);
                co_return;
            }
            // Success clears any reason a retry kept shown.
            set_load_error(explorer, std::nullopt);
            apply_tree(explorer, root, std::move(*tree));
            explorer.loading.set(false);
            explorer.tree_loaded.set(true);
        });
}

ui::Element load_error_view(const Explorer& explorer, const std::string& error) {
    return ui::div()
        .cls("fe-load-error")
        .child(ui::span().cls("fe-load-error-text").text(error))
        .child(ui::button().cls("fe-retry").text("Retry").on("click", [explorer] {
            // A manual retry keeps the reason shown while it runs, and its new ticket makes a
            // pending automatic retry find itself stale after its pause.
            load_tree(explorer, explorer.app.effective_path(), explorer.app.client.peek(), true);
        }));
}

// Sends a rename or delete, then reloads the tree so the rows follow what the agent did. The
// reload is of the root shown when the answer comes: a project or worktree switch meanwhile
// must not bring the earlier root's tree back.
void send_then_reload(const Explorer& explorer, AgentRequest request) {
    // The client is taken when the action starts; the answer is ignored, so the tree reloads
    // whether or not the action succeeded.
    explorer.owner.spawn([explorer, request = std::move(request),
                          client = explorer.app.client.peek()]() -> rt::Task<void> {
        (void)co_await client.action(request.action, request.params);
        // Not a retry: any shown load error is cleared as the reload starts.
        load_tree(explorer, explorer.app.effective_path(), client);
    });
}

void confirm_rename(const Explorer& explorer, const TreeNode& entry) {
    auto plan = plan_rename(explorer.tree_root.peek(), explorer.app.effective_path(), entry,
                            explorer.rename_value.peek());
    // The input closes whatever the plan; a refusal sends nothing and shows nothing.
    explorer.renaming.set(std::nullopt);
    if (auto* request = std::get_if<AgentRequest>(&plan))
        send_then_reload(explorer, std::move(*request));
}

ui::Element rename_field(const Explorer& explorer, const TreeNode& node) {
    // Its click stops propagating so the row's handler neither opens the file nor toggles the
    // folder while the name is edited.
    return ui::input()
        .cls("fe-rename-input")
        .value(explorer.rename_value.peek())
        .attr("autofocus", "")
        .on("input", [explorer](ui::Event& e) { explorer.rename_value.set(e.value()); })
        .on("keydown",
            [explorer, entry = TreeNode{node.name, node.path, {}, node.is_dir}](ui::Event& e) {
                // Escape and losing focus both close the input without sending; only Enter plans
                // the rename.
                if (e.key() == "Escape")
                    explorer.renaming.set(std::nullopt);
                else if (e.key() == "Enter")
                    confirm_rename(explorer, entry);
            })
        .on("focusout", [explorer] { explorer.renaming.set(std::nullopt); })
        .on("click", [](ui::Event& e) { e.stop_propagation(); });
}

void render_node(const Explorer& explorer, const TreeNode& node, std::size_t depth,
                 const std::set<std::string>& expanded, const std::optional<std::string>& renaming,
                 std::vector<ui::Element>& rows) {
    // Expansion is kept by relative path, so a folder stays open across reloads while its path is
    // unchanged.
    const bool open = node.is_dir && expanded.contains(node.path);
    // Rows are appended flat in depth-first order; the indent is 16px per level plus 8, so depth 2
    // gives 40px.
    auto row =
        ui::div()
            .cls(node.is_dir ? "fe-node fe-dir" : "fe-node fe-file")
            .attr("style", "padding-left: " + std::to_string(depth * 16 + 8) + "px;")
            .on("click",
                [explorer, path = node.path, is_dir = node.is_dir] {
                    if (!is_dir) {
                        open_tab(explorer.context_panel, explorer_file_tab(path), true);
                        return;
                    }
                    // erase returns 0 for a closed folder, which is then opened; an open one is
                    // closed.
                    explorer.expanded.update([&](std::set<std::string>& paths) {
                        if (!paths.erase(path))
                            paths.insert(path);
                    });
                })
            .on("contextmenu",
                [explorer, entry = TreeNode{node.name, node.path, {}, node.is_dir}](ui::Event& e) {
                    // The browser's own context menu is suppressed.
                    e.prevent_default();
                    explorer.context_menu.set(EntryMenu{entry, e.client_x(), e.client_y()});
                });
    if (node.is_dir)
        row.child(ui::span().cls("fe-chevron").text(open ? "▾" : "▸"));
    auto icon = icon_for(node);
    row.child(
        ui::span().cls("fe-icon " + std::string(icon.css_class)).text(std::string(icon.glyph)));
    if (renaming == node.path)
        row.child(rename_field(explorer, node));
    else
        row.child(ui::span().cls("fe-name").child(name_text(node.name)));
    rows.push_back(std::move(row));
    // A collapsed folder's children are not rendered at all.
    if (open)
        for (const auto& child : node.children)
            render_node(explorer, child, depth + 1, expanded, renaming, rows);
}

ui::Element entry_menu(const Explorer& explorer, const EntryMenu& menu) {
    // Clicks inside stop here, since the explorer's root click closes the menu.
    return ui::div()
        .cls("fe-context-menu")
        .attr("style", "left: " + css_number(menu.x) + "px; top: " + css_number(menu.y) + "px;")
        .on("click", [](ui::Event& e) { e.stop_propagation(); })
        .child(ui::button()
                   .cls("fe-context-item")
                   .text("Rename")
                   .on("click",
                       [explorer, menu] {
                           // The rename input starts with the entry's current name, and the menu
                           // closes.
                           explorer.renaming.set(menu.entry.path);
                           explorer.rename_value.set(menu.entry.name);
                           explorer.context_menu.set(std::nullopt);
                       }))
        .child(ui::button()
                   .cls("fe-context-item danger")
                   .text(menu.entry.is_dir ? "Delete Folder" : "Delete")
                   .on("click", [explorer, menu] {
                       explorer.context_menu.set(std::nullopt);
                       auto plan = plan_delete(explorer.tree_root.peek(),
                                               explorer.app.effective_path(), menu.entry);
                       if (auto* request = std::get_if<AgentRequest>(&plan))
                           send_then_reload(explorer, std::move(*request));
                   }));
}

}  // namespace

ui::Element FileExplorer() {
    auto app = ui::use_context<chat::AppContext>();
    // Filled by position: the order must match Explorer's fields.
    Explorer explorer{
        app,
        ui::use_context<ContextPanelState>(),
        ui::use_signal(std::vector<TreeNode>{}),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(false),
        ui::use_signal(false),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(std::set<std::string>{}),
        ui::use_signal(std::optional<EntryMenu>{}),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(std::string()),
        ui::use_hook([] { return std::make_shared<LoadGeneration>(); }),
        ui::this_scope(),
    };
    // The client is read with read(), so a new client reruns the effect and reloads the tree.
    ui::use_effect([explorer] {
        auto root = explorer.app.effective_path();
        load_tree(explorer, std::move(root), explorer.app.client.read());
    });

    // A click anywhere in the explorer outside the menu closes the entry menu.
    auto root_element = ui::div().cls("file-explorer").on("click", [explorer] {
        explorer.context_menu.set(std::nullopt);
    });
    const auto& tree = explorer.tree.read();
    const auto& load_error = explorer.load_error.read();
    if (!app.effective_path()) {
        root_element.child(ui::div().cls("fe-empty").text("Select a project to browse files"));
    } else if (tree.empty()) {
        if (load_error)
            root_element.child(load_error_view(explorer, *load_error));
        else
            root_element.child(explorer.loading.read()
                                   ? ui::div().cls("fe-loading").text("Loading...")
                                   : ui::div().cls("fe-empty").text("No files found"));
    } else {
        // With rows, an error shows above the old rows, which stay until a load succeeds.
        if (load_error)
            root_element.child(load_error_view(explorer, *load_error));
        std::vector<ui::Element> rows;
        const auto& expanded = explorer.expanded.read();
        const auto& renaming = explorer.renaming.read();
        for (const auto& node : tree)
            render_node(explorer, node, 0, expanded, renaming, rows);
        root_element.child(ui::div().cls("fe-tree").children(std::move(rows)));
    }
    // The menu comes last, after all rows.
    if (const auto& menu = explorer.context_menu.read())
        root_element.child(entry_menu(explorer, *menu));
    return root_element;
}

}  // namespace telmor::components
