/*
 * Builds the context panel's shared signals once and provides them to the components below, and
 * turns each opener's request into a ContextTab whose id tells tabs apart. open_tab is the single
 * path that changes the tabs, the active tab, the width and the open state together. The *_tab
 * builders only produce values, so a caller builds a tab first and then passes it to open_tab. Ids
 * carry a prefix per kind ("svc-logs-", "diff:", "file:", "artifact:"), so one path opened from
 * the explorer and from the git panel gives two distinct tabs.
 */
#include "components/context_panel/state/context_panel_state.hpp"

#include <algorithm>
#include <utility>

#include "ui/hooks.hpp"

namespace telmor::components {
namespace {

// The part after the last slash, or the whole path when it has none: "src/a.cpp" gives "a.cpp",
// "a.cpp" stays "a.cpp".
std::string file_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

ContextPanelState provide_context_panel() {
    ContextPanelState state{
        ui::use_signal(false),
        ui::use_signal(std::vector<ContextTab>{}),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(default_panel_width),
    };
    return ui::provide_context(state);
}

void open_tab(const ContextPanelState& state, ContextTab tab, bool raise_width) {
    const auto& tabs = state.tabs.peek();
    const bool present =
        std::any_of(tabs.begin(), tabs.end(), [&](const ContextTab& t) { return t.id == tab.id; });
    // Copied before the push_back below moves the tab into the list, since a moved-from tab.id can
    // no longer be relied on.
    std::string id = tab.id;
    if (!present)
        state.tabs.update([&](std::vector<ContextTab>& list) { list.push_back(std::move(tab)); });
    state.active_tab.set(std::move(id));
    // Only ever widens: a panel the user dragged wider than 540 keeps its width.
    if (raise_width && state.width.peek() < default_panel_width)
        state.width.set(default_panel_width);
    state.open.set(true);
}

ContextTab service_logs_tab(std::string_view service_name) {
    const std::string name(service_name);
    return {"svc-logs-" + name, name + " logs", ServiceLogs{name}};
}

ContextTab git_file_tab(std::string_view path, std::string_view status) {
    const std::string p(path);
    const bool untracked = status == "?" || status == "??" || status == "untracked";
    return {"diff:" + p, file_name(path),
            untracked ? ContextContent(CodeFile{p}) : ContextContent(DiffFile{p})};
}

ContextTab explorer_file_tab(std::string_view path) {
    const std::string p(path);
    return {"file:" + p, file_name(path),
            path.ends_with(".md") ? ContextContent(MarkdownFile{p}) : ContextContent(CodeFile{p})};
}

ContextTab record_tab(std::string_view kind, std::string_view id, std::string_view title) {
    return {"artifact:" + std::string(kind) + ":" + std::string(id), std::string(title),
            ArtifactRecord{std::string(kind), std::string(id)}};
}

}  // namespace telmor::components
