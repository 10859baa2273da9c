#pragma once

// The context panel's shared state and the one rule by which other parts of the client open a
// tab in it. Openers: build the tab with one of the *_tab functions below and call open_tab.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/signal.hpp"

namespace telmor::components {

// What a tab shows. File paths are relative to the project's root, as the opener got them.
struct ServiceLogs {
    std::string name;
    friend bool operator==(const ServiceLogs&, const ServiceLogs&) = default;
};
struct CodeFile {
    std::string path;
    friend bool operator==(const CodeFile&, const CodeFile&) = default;
};
struct DiffFile {
    std::string path;
    friend bool operator==(const DiffFile&, const DiffFile&) = default;
};
struct MarkdownFile {
    std::string path;
    friend bool operator==(const MarkdownFile&, const MarkdownFile&) = default;
};
struct ArtifactRecord {
    std::string kind;
    std::string id;
    friend bool operator==(const ArtifactRecord&, const ArtifactRecord&) = default;
};
using ContextContent = std::variant<ServiceLogs, CodeFile, DiffFile, MarkdownFile, ArtifactRecord>;

struct ContextTab {
    std::string id;  // unique among the open tabs
    std::string title;
    ContextContent content;
    friend bool operator==(const ContextTab&, const ContextTab&) = default;
};

inline constexpr double default_panel_width = 540.0;

struct ContextPanelState {
    ui::Signal<bool> open;
    ui::Signal<std::vector<ContextTab>> tabs;  // in opening order
    ui::Signal<std::optional<std::string>> active_tab;
    ui::Signal<double> width;  // CSS pixels while open
    friend bool operator==(const ContextPanelState&, const ContextPanelState&) = default;
};

// Creates the state on the first render of the calling component (closed, no tabs, width 540)
// and provides it below; later renders return the same signals.
ContextPanelState provide_context_panel();

// The opening rule: appends `tab` unless a tab with its id is open (which then keeps its title
// and content), makes it active, raises the width to the default when asked and it is narrower,
// and opens the panel.
void open_tab(const ContextPanelState& state, ContextTab tab, bool raise_width = false);

// The tabs of the openers. Each opener calls open_tab with its tab and raise_width as noted.
// A service row of the status bar: raise_width false.
ContextTab service_logs_tab(std::string_view service_name);
// A changed file of the git panel (`status` as git reports it): an untracked file shows its
// code, any other its diff. raise_width true.
ContextTab git_file_tab(std::string_view path, std::string_view status);
// A file of the file explorer: Markdown (".md", exactly) as a preview, anything else as code.
// raise_width true.
ContextTab explorer_file_tab(std::string_view path);
// A product record ("issue", "document", "problem", "feature") by kind and id.
ContextTab record_tab(std::string_view kind, std::string_view id, std::string_view title);

}  // namespace telmor::components
