/*
 * Builds the bar above a chat pane from its props and the app context: an optional workflow
 * section with the phase dot, problem and chain labels, badges and progress counters, then the
 * agent with its connection dot and logo or icon, the remote node when it is not local, and a
 * generating marker while streaming.
 */
#include "pages/chat/workflow_bar/workflow_bar.hpp"

#include "chat/state/contexts.hpp"
#include "components/name/name_text.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

bool contains(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos;
}

// Shows a zero-based index as one-based: index 2 of 5 gives "3/5".
std::string fraction(std::uint64_t index, std::uint64_t total) {
    return std::to_string(index + 1) + "/" + std::to_string(total);
}

ui::Element workflow_context(const chat::WorkflowContext& c) {
    // Without a problem id the label falls back to a dash.
    const std::string problem = c.problem_id.value_or("\u2014");
    auto out = ui::div().cls("wf-context");
    out.child(
        ui::span().cls("wf-dot").attr("style", "background:" + std::string(phase_color(c)) + ";"));
    auto label = ui::span().cls("wf-label").child(components::name_text(problem));
    // The chain name, when set, is appended after a space inside the same label.
    if (c.chain_name)
        label.text(" ").child(components::name_text(*c.chain_name));
    out.child(std::move(label));
    if (c.paused)
        out.child(ui::span().cls("wf-badge wf-paused").text("PAUSED"));
    if (c.is_read_only)
        out.child(ui::span().cls("wf-badge wf-readonly").text("\U0001F512"));
    if (auto crumb = c.breadcrumb(); !crumb.empty())
        out.child(ui::span().cls("wf-breadcrumb").child(components::name_text(crumb)));
    // Both counters must be present and the total nonzero, otherwise no progress is shown; a timer
    // of 0 seconds is hidden the same way.
    if (c.step_index && c.total_steps && *c.total_steps != 0)
        out.child(ui::span()
                      .cls("wf-step-progress")
                      .text("step " + fraction(*c.step_index, *c.total_steps)));
    if (c.phase_remaining_secs && *c.phase_remaining_secs != 0)
        out.child(ui::span().cls("wf-timer").text(std::to_string(*c.phase_remaining_secs) + "s"));
    if (c.chain_current_stage && c.chain_total_stages && *c.chain_total_stages != 0)
        out.child(ui::span()
                      .cls("wf-stage-progress")
                      .text("stage " + fraction(*c.chain_current_stage, *c.chain_total_stages)));
    return out;
}

}  // namespace

// Paused wins over any phase; otherwise phase names are matched by case-sensitive substring in a
// fixed order, so "fix-review" takes the build colour, and an unmatched name gets that same
// colour.
std::string_view phase_color(const chat::WorkflowContext& c) {
    if (c.paused)
        return "#eab308";
    if (!c.phase_name)
        return "#22c55e";
    const auto& phase = *c.phase_name;
    if (contains(phase, "understand") || contains(phase, "research"))
        return "#f59e0b";
    if (contains(phase, "build") || contains(phase, "fix") || contains(phase, "implement"))
        return "#3b82f6";
    if (contains(phase, "verify") || contains(phase, "review"))
        return "#8b5cf6";
    return "#3b82f6";
}

ui::Element WorkflowBar(const WorkflowBarProps& p) {
    const auto app = ui::use_context<chat::AppContext>();
    auto bar = ui::div().cls("workflow-bar");
    if (p.context.active)
        bar.child(workflow_context(p.context));
    auto agent = ui::div().cls("wf-agent");
    agent.child(ui::span().cls(p.connected ? "wf-connection-dot connected"
                                           : "wf-connection-dot disconnected"));
    // A logo image is preferred; only without one is the coloured icon span shown.
    if (p.agent_logo) {
        agent.child(ui::img()
                        .cls("wf-agent-logo")
                        .attr("src", std::string(p.agent_logo->path))
                        .attr("alt", p.agent_name));
    } else {
        agent.child(ui::span()
                        .cls("wf-agent-icon")
                        .attr("style", "background:" + p.agent_color + ";")
                        .text(p.agent_icon));
    }
    agent.child(ui::span().cls("wf-agent-name").text(p.agent_name));
    bar.child(std::move(agent));
    const auto& node = app.node_name.read();
    // An exact match on "Local" hides the remote line; any other name, empty included, shows it.
    if (node != "Local") {
        bar.child(ui::div()
                      .cls("wf-remote-node")
                      .child(ui::span().cls("wf-remote-dot"))
                      .child(ui::span().text("Connected to: ").child(components::name_text(node))));
    }
    if (p.streaming) {
        bar.child(ui::div()
                      .cls("wf-streaming")
                      .child(ui::span().cls("wf-streaming-dot"))
                      .child(ui::span().text("Generating...")));
    }
    return bar;
}

}  // namespace telmor::pages
