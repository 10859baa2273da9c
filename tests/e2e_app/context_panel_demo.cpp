// The context panel in a real window, talking to the agent of $HOME, beside a bar of scripted
// openers: the controls that open files, diffs and records in the program (the file explorer,
// the git panel) live elsewhere, so the end-to-end test opens those tabs through these buttons.
#include <cstdlib>
#include <memory>
#include <vector>

#include "../components/shell_fixture.hpp"
#include "base/log/console_layer.hpp"
#include "base/log/logger.hpp"
#include "components/context_panel/context_panel.hpp"
#include "platform/launch.hpp"
#include "ui/ui.hpp"

namespace telmor::demo {
namespace {

// The button's id and label are the same string, so the end-to-end test can find it by id. The
// panel state and tab are captured by value, and each click calls open_tab with raise_width set.
ui::Element opener(const components::ContextPanelState& panel, const char* id,
                   components::ContextTab tab) {
    return ui::button().attr("id", id).text(id).on(
        "click", [panel, tab] { components::open_tab(panel, tab, /*raise_width=*/true); });
}

ui::Element DemoPage() {
    // The panel state comes from context, which the host provides. The openers and the
    // ContextPanel below therefore share the same state, so a click here shows up in the panel.
    const auto panel = ui::use_context<components::ContextPanelState>();
    std::vector<ui::Element> page;
    page.push_back(ui::stylesheet("main.css"));
    page.push_back(ui::stylesheet("chat.css"));
    // The openers sit in the "main" column beside the panel, inside the same app-shell and
    // content-area layout that the stylesheets style.
    page.push_back(
        ui::div()
            .cls("app-shell")
            .child(ui::div()
                       .cls("content-area")
                       .child(ui::div()
                                  .cls("main")
                                  .attr("id", "openers")
                                  .child(opener(panel, "open-code",
                                                components::explorer_file_tab("src/feature.js")))
                                  .child(opener(panel, "open-code-short",
                                                components::explorer_file_tab("src/short.js")))
                                  .child(opener(panel, "open-diff",
                                                components::git_file_tab("README.md", "M")))
                                  .child(opener(panel, "open-markdown",
                                                components::explorer_file_tab("README.md")))
                                  .child(opener(panel, "open-docs-readme",
                                                components::explorer_file_tab("docs/README.md")))
                                  .child(opener(panel, "open-markup",
                                                components::explorer_file_tab("markup.md")))
                                  .child(opener(panel, "open-record",
                                                components::record_tab("issue", "ISS-1", "ISS-1"))))
                       .child(ui::component(components::ContextPanel))));
    return ui::fragment(std::move(page));
}

}  // namespace
}  // namespace telmor::demo

int main() {
    using namespace telmor;
    // The log filter is read from the environment, and logs go to the console.
    log::set_filter(log::Filter::from_env_value(std::getenv(log::filter_env_var)));
    log::add_layer(std::make_shared<log::ConsoleLayer>());
    // The setup gives the host a local agent client and an account key. The lambda copies the
    // shared_ptr, so the setup lives as long as launch keeps the lambda.
    auto setup = std::make_shared<components::testing::ShellSetup>();
    setup->client = api::AgentClient::local();
    setup->account_key = "acct_demo";
    platform::WindowConfig config;
    config.title = "Context panel demo";
    // The window is 1300 by 800.
    config.width = 1300;
    config.height = 800;
    return platform::launch(config,
                            [setup] { return components::testing::host(demo::DemoPage, setup); });
}
