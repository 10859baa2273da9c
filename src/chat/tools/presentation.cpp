/*
 * Turns raw tool-call data into what the timeline shows: a short name, a display label, a
 * visibility, a one-line detail and an intent with its icon. A name goes through short_tool_name
 * first, and the result keys human_tool_name and tool_visibility, which checks fixed name lists.
 * For the generic action tool, tool_visibility hands off to classify_action, which reads the
 * input's "action" member instead. Inputs arrive as optional JSON text parsed without exceptions,
 * so a missing or malformed input gives an empty detail, an empty intent and, for actions,
 * Secondary.
 */
#include "chat/tools/presentation.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/json.hpp"
#include "base/json_member.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace telmor::chat {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

constexpr std::array<Pair, 15> display_names = {{
    {"shell", "Shell"},
    {"search", "Search"},
    {"read_file", "Read"},
    {"edit_file", "Edit"},
    {"copy_file", "Copy"},
    {"move_file", "Move"},
    {"file_info", "Info"},
    {"write_file", "Write"},
    {"diff_files", "Diff"},
    {"start_work", "Start work"},
    {"graph_walk", "Graph"},
    {"complete_work", "Complete"},
    {"list_directory", "List"},
    {"execute_action", "Action"},
    {"transition_step", "Next step"},
}};

// Names are matched whole and case-sensitively. A name listed both here and in display_names still
// has a label, but tool_visibility hides it, since this list is checked before secondary_tools.
constexpr std::array<std::string_view, 30> hidden_tools = {
    "Task",
    "TaskGet",
    "run_task",
    "get_task",
    "TodoRead",
    "TaskList",
    "TaskStop",
    "get_focus",
    "TodoWrite",
    "start_work",
    "graph_walk",
    "list_roles",
    "TaskUpdate",
    "TaskCreate",
    "TaskOutput",
    "cancel_work",
    "list_skills",
    "list_chains",
    "stop_service",
    "complete_work",
    "start_service",
    "list_services",
    "triage_backlog",
    "transition_step",
    "capture_feedback",
    "set_session_focus",
    "set_project_focus",
    "get_available_work",
    "clear_session_focus",
    "clear_project_focus",
};

constexpr std::array<std::string_view, 21> secondary_tools = {
    "lsp_hover",
    "lsp_split",
    "lsp_format",
    "lsp_analyze",
    "lsp_completions",
    "lsp_syntax_tree",
    "lsp_crate_graph",
    "lsp_inlay_hints",
    "lsp_code_actions",
    "lsp_expand_macro",
    "lsp_call_hierarchy",
    "lsp_rename_preview",
    "lsp_type_hierarchy",
    "lsp_signature_help",
    "lsp_folding_ranges",
    "lsp_goto_definition",
    "lsp_find_references",
    "lsp_implementations",
    "lsp_type_definition",
    "lsp_document_outline",
    "lsp_workspace_symbols",
};

// Exact action names shown as cards. The prefix lists below match with starts_with, so
// "github.pr.list" is shown through its "github." prefix.
constexpr std::array<std::string_view, 11> shown_actions = {
    "git.add",      "git.log",    "git.push",    "git.pull",    "git.diff",     "git.commit",
    "git.checkout", "cargo.test", "cargo.build", "cargo.check", "cargo.clippy",
};
constexpr std::array<std::string_view, 5> shown_action_prefixes = {
    "github.", "telmor.issues.", "telmor.problems.", "telmor.features.", "telmor.documents.",
};
constexpr std::array<std::string_view, 5> hidden_action_prefixes = {
    "telmor.stats.", "stats.", "telmor.events.", "telmor.services.", "session.history.",
};
constexpr std::array<std::string_view, 3> hidden_actions = {
    "telmor.link",
    "telmor.logs.query",
    "telmor.journey",
};

constexpr std::array<Pair, 18> intent_icons = {{
    {"monitor", "◉"},
    {"investigate", "◎"},
    {"locate_reference", "◎"},
    {"compare", "↔"},
    {"discover", "★"},
    {"patch", "∆"},
    {"generate", "⚙"},
    {"create", "+"},
    {"append", "+"},
    {"update", "↑"},
    {"format", "≡"},
    {"cleanup", "✂"},
    {"rename", "✎"},
    {"refactor", "⇄"},
    {"fix", "✶"},
    {"recover_context", "↺"},
    {"verify", "◇"},
    {"reference", "→"},
}};

template <typename Container>
bool contains(const Container& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

template <typename Container>
bool starts_with_any(const Container& prefixes, std::string_view name) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return name.starts_with(p); });
}

// Scans in table order and returns the first equal key's value; an absent key gives nullopt so
// each caller picks its own fallback.
template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<Pair, N>& table, std::string_view key) {
    for (const auto& [k, v] : table) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

// Parses the tool input; null when missing or not JSON.
Json parse_input(const std::optional<std::string>& input) {
    if (!input)
        return nullptr;
    return Json::parse(*input, nullptr, /*allow_exceptions=*/false);
}

}  // namespace

std::string_view short_tool_name(std::string_view name) {
    // The "shell:" test runs first, so "shell:a__b" gives "shell"; otherwise only the part after
    // the last "__" is kept, so "x__y__z" gives "z".
    if (name.starts_with("shell:"))
        return "shell";
    auto sep = name.rfind("__");
    if (sep != std::string_view::npos)
        return name.substr(sep + 2);
    return name;
}

std::string_view human_tool_name(std::string_view short_name) {
    return lookup(display_names, short_name).value_or(short_name);
}

ToolVisibility tool_visibility(std::string_view short_name,
                               const std::optional<std::string>& input) {
    if (short_name == "execute_action")
        return classify_action(input);
    if (contains(hidden_tools, short_name))
        return ToolVisibility::Hidden;
    if (contains(secondary_tools, short_name))
        return ToolVisibility::Secondary;
    return ToolVisibility::Shown;
}

ToolVisibility classify_action(const std::optional<std::string>& input) {
    const std::string action = string_member(parse_input(input), "action").value_or("");
    if (action.empty())
        return ToolVisibility::Secondary;
    // Order matters: the shown checks run before the hidden ones, so an action matching both a
    // shown and a hidden rule is shown. "git.status" is singled out as Secondary, and any action
    // matching no rule, such as "cargo.fmt", falls through to Secondary as well.
    if (contains(shown_actions, action) || starts_with_any(shown_action_prefixes, action)) {
        return ToolVisibility::Shown;
    }
    if (action == "git.status")
        return ToolVisibility::Secondary;
    if (starts_with_any(hidden_action_prefixes, action) || contains(hidden_actions, action)) {
        return ToolVisibility::Hidden;
    }
    return ToolVisibility::Secondary;
}

std::string tool_call_detail(const std::optional<std::string>& input) {
    const Json value = parse_input(input);
    if (!value.is_object())
        return {};
    // Keys are tried in this order and the first holding a string wins; a key whose value is not a
    // string is skipped rather than ending the search.
    for (const char* key :
         {"path", "file_path", "query", "pattern", "command", "action", "title", "url"}) {
        auto it = value.find(key);
        if (it == value.end() || !it->is_string())
            continue;
        const std::string& raw = it->get_ref<const std::string&>();
        // Trimmed before measuring, so surrounding white space neither counts toward the limit nor
        // shows. A trimmed text of at most 60 bytes is returned whole; a longer one keeps
        // utf8_prefix(text, 57) and gains "…".
        std::string_view text = trim_white_space(raw);
        if (text.size() <= 60)
            return std::string(text);
        return std::string(utf8_prefix(text, 57)) + "…";
    }
    return {};
}

ToolIntent extract_intent(const std::optional<std::string>& input) {
    const Json value = parse_input(input);
    // Any member string_member yields no value for becomes "", so a missing input gives an intent
    // with both fields empty.
    return {string_member(value, "intent").value_or(""),
            string_member(value, "intent_note").value_or("")};
}

std::string_view intent_icon(std::string_view intent) {
    return lookup(intent_icons, intent).value_or(std::string_view{});
}

}  // namespace telmor::chat
