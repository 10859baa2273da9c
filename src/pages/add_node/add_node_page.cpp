/*
 * The add-node overlay: a row of four step dots and a body chosen by the wizard's step, all drawn
 * from the one Wizard value kept in a signal. Each button goes through on_click, which applies a
 * transition from wizard.hpp at once and then calls send. send spawns the backend action the
 * transition asks for and folds the answer back in through on_code_answer or on_verify_answer. The
 * backend URL comes from the agent's health data, fetched by an effect; until it is known, on_next
 * moves to Pair with an error instead of asking for a code.
 */
#include "pages/add_node/add_node_page.hpp"

#include <optional>
#include <string>
#include <utility>

#include "chat/state/contexts.hpp"
#include "components/name/name_text.hpp"
#include "pages/add_node/commands.hpp"
#include "pages/add_node/wizard.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"

namespace telmor::pages {
namespace add_node {

// Complete takes precedence over active; AddNodePage passes k == at and k < at, which never both
// hold.
ui::Element render_step_dot(std::uint8_t number, const char* label, bool active, bool complete) {
    const char* cls = complete ? "add-node-step-dot complete"
                      : active ? "add-node-step-dot active"
                               : "add-node-step-dot";
    return ui::div()
        .cls(cls)
        .child(ui::span()
                   .cls("add-node-step-num")
                   .text(complete ? std::string("\u2713") : std::to_string(number)))
        .child(ui::span().cls("add-node-step-label").text(label));
}

// The copy script is built once per render from the command. The click captures the page handle
// and the script by value and evaluates the script in a spawned task; the result is discarded, so
// a failed copy shows nothing.
ui::Element render_copyable_command(std::string command) {
    auto page = ui::use_page();
    auto script = clipboard_script(command);
    return ui::div()
        .cls("add-node-code-block")
        .child(ui::code().text(std::move(command)))
        .child(ui::button()
                   .cls("add-node-copy-btn")
                   .attr("title", "Copy to clipboard")
                   .text("Copy")
                   .on("click", [page, script] {
                       ui::spawn([page, script]() -> rt::Task<void> {
                           (void)co_await page.eval(script);
                       });
                   }));
}

}  // namespace add_node

namespace {

using add_node::Send;
using add_node::Step;
using add_node::Wizard;

// Captured by value in click handlers and spawned tasks, which write the wizard back through set
// when an answer arrives.
struct PageState {
    ui::Signal<Wizard> wizard;
    ui::Signal<std::optional<std::string>> backend_url;
};

// The client, key and URL are taken as they are at the click and copied into the task; an unknown
// URL goes as an empty string.
void send(Send what, const PageState& state, const chat::AppContext& app) {
    if (what == Send::Nothing)
        return;
    auto client = app.client.peek();
    auto token = app.backend_api_key.peek();
    auto url = state.backend_url.peek().value_or("");
    // The answer is merged into the wizard as it is after the await, not as it was at the click,
    // so anything changed while the request ran is kept apart from what on_code_answer sets.
    if (what == Send::PairInitiate) {
        ui::spawn([client, token, url, state]() -> rt::Task<void> {
            Json params{{"client_id", "desktop"}};
            std::string action = "node.pair.initiate";
            auto outcome = co_await client.backend_action(url, token, action, params);
            state.wizard.set(add_node::on_code_answer(state.wizard.peek(), outcome));
        });
        return;
    }
    // Any other value is PairVerify. The code is read from the wizard that on_click has just set
    // to Verify, and on_verify_answer drops the answer if the step has since left Verify.
    ui::spawn(
        [client, token, url, code = state.wizard.peek().pair_code, state]() -> rt::Task<void> {
            Json params{{"code", code}};
            std::string action = "node.pair.verify";
            auto outcome = co_await client.backend_action(url, token, action, params);
            state.wizard.set(add_node::on_verify_answer(state.wizard.peek(), outcome));
        });
}

// Applies a click's transition at once, so a second click of the same press finds the new step.
template <typename Click>
auto on_click(const PageState& state, const chat::AppContext& app, Click click) {
    // The wizard is set before send because send reads it: PairVerify takes pair_code from the new
    // value.
    return [state, app, click] {
        auto transition = click(state);
        state.wizard.set(transition.next);
        send(transition.send, state, app);
    };
}

// The Next button passes whether the backend URL is known at the click; with no URL the wizard
// moves to Pair carrying kNoBackendUrl, and nothing is sent.
ui::Element install_body(const PageState& state, const chat::AppContext& app) {
    return ui::div()
        .cls("add-node-step-body")
        .child(ui::h3().text("Install TELMOR on your remote machine"))
        .child(ui::p()
                   .cls("add-node-desc")
                   .text("TELMOR needs to run on the machine you want to connect. SSH into your "
                         "server, VPS, "
                         "or home machine and run the install script."))
        .child(
            ui::div()
                .cls("add-node-instruction")
                .child(ui::div().cls("add-node-instruction-label").text("1. Install TELMOR Node"))
                .child(add_node::render_copyable_command(add_node::kInstallCommand))
                .child(ui::p()
                           .cls("add-node-hint")
                           .text("Downloads telmor, generates a secure API key, and registers it "
                                 "as a system "
                                 "service (auto-starts on boot).")))
        .child(
            ui::div()
                .cls("add-node-instruction")
                .child(ui::div().cls("add-node-instruction-label").text("2. Verify it's running"))
                .child(add_node::render_copyable_command(add_node::kStatusCommand))
                .child(ui::p()
                           .cls("add-node-hint")
                           .text("The install script starts the node automatically. If you need to "
                                 "start it "
                                 "manually: "))
                .child(add_node::render_copyable_command(add_node::kStartCommand)))
        .child(ui::div()
                   .cls("add-node-actions")
                   .child(ui::button()
                              .cls("settings-btn primary add-node-next-btn")
                              .text("Next: Pair your node \u2192")
                              .on("click", on_click(state, app, [](const PageState& s) {
                                      return add_node::on_next(s.wizard.peek(),
                                                               s.backend_url.peek().has_value());
                                  }))));
}

// Three layouts: a placeholder while generating; with a code, the code, its pair command and the
// Back and Verify buttons; with neither (no URL or a failed request) only the description. The
// error row below is added in any of them.
ui::Element pair_body(const Wizard& wizard, const PageState& state, const chat::AppContext& app) {
    auto body =
        ui::div()
            .cls("add-node-step-body")
            .child(ui::h3().text("Pair your node"))
            .child(ui::p()
                       .cls("add-node-desc")
                       .text("A pairing code has been generated. Run this command on your remote "
                             "machine to link the node to this desktop."));
    if (wizard.generating) {
        body.child(ui::div().cls("add-node-generating").text("Generating pairing code..."));
    } else if (!wizard.pair_code.empty()) {
        body.child(ui::div()
                       .cls("add-node-code-display")
                       .child(ui::div().cls("add-node-code-label").text("Your pairing code"))
                       .child(ui::div().cls("add-node-code-value").text(wizard.pair_code))
                       .child(ui::div().cls("add-node-code-timer").text("Expires in 5 minutes")));
        // With no backend URL known the command still builds: shell_word("") gives '', so the flag
        // keeps an argument.
        body.child(ui::div()
                       .cls("add-node-instruction")
                       .child(ui::div().cls("add-node-instruction-label").text("Run on your node"))
                       .child(add_node::render_copyable_command(add_node::pair_command(
                           wizard.pair_code, state.backend_url.read().value_or("")))));
        body.child(ui::div()
                       .cls("add-node-actions")
                       .child(ui::button()
                                  .cls("settings-btn secondary")
                                  .text("\u2190 Back")
                                  .on("click", on_click(state, app,
                                                        [](const PageState& s) {
                                                            return add_node::on_back(
                                                                s.wizard.peek());
                                                        })))
                       .child(ui::button()
                                  .cls("settings-btn primary")
                                  .text("Verify Connection \u2192")
                                  .on("click", on_click(state, app, [](const PageState& s) {
                                          return add_node::on_verify(s.wizard.peek());
                                      }))));
    }
    // Kept outside the code branch, so a failed verify that returns to Pair shows its error under
    // the code it still holds.
    if (wizard.pair_error)
        body.child(ui::div().cls("settings-msg error").text(*wizard.pair_error));
    return body;
}

// One row per check, drawn as pass or pending from row.passed; the list is the one on_verify puts
// in the wizard.
ui::Element verify_body(const Wizard& wizard) {
    auto checks = ui::div().cls("add-node-checks");
    for (const auto& row : wizard.check_rows) {
        checks.child(ui::div()
                         .cls("add-node-check")
                         .child(ui::span()
                                    .cls(row.passed ? "add-node-check-icon pass"
                                                    : "add-node-check-icon pending")
                                    .text(row.passed ? "\u2713" : "\u25CB"))
                         .child(ui::span().cls("add-node-check-name").text(row.name)));
    }
    return ui::div()
        .cls("add-node-step-body")
        .child(ui::h3().text("Verifying connection..."))
        .child(ui::p()
                   .cls("add-node-desc")
                   .text("Running checks against your node to make sure everything works."))
        .child(std::move(checks));
}

// The name is the one on_verify_answer stored ("New Node" when the answer had none); the button
// closes the overlay by clearing app.overlay.
ui::Element done_body(const Wizard& wizard, const chat::AppContext& app) {
    return ui::div()
        .cls("add-node-step-body add-node-success")
        .child(ui::div().cls("add-node-success-icon").text("\u2713"))
        .child(ui::h3().text("Connected!"))
        .child(ui::p()
                   .cls("add-node-desc")
                   .text("Node \"")
                   .child(components::name_text(wizard.paired_name))
                   .text("\" has been paired and is ready to use."))
        .child(ui::p()
                   .cls("add-node-desc")
                   .text("You can switch to it anytime from the node switcher in the status bar."))
        .child(ui::div()
                   .cls("add-node-actions")
                   .child(ui::button()
                              .cls("settings-btn primary add-node-done-btn")
                              .text("Start using your node")
                              .on("click", [app] { app.overlay.set(std::nullopt); })));
}

}  // namespace

ui::Element AddNodePage() {
    const auto app = ui::use_context<chat::AppContext>();
    const PageState state{
        ui::use_signal(Wizard{}),
        ui::use_signal(std::optional<std::string>()),
    };
    // The account backend's URL as the agent in use reports it; asked again whenever the client
    // is replaced. A failed ask keeps what was known.
    ui::use_effect([app, state] {
        auto client = app.client.read();
        ui::spawn([client = std::move(client), state]() -> rt::Task<void> {
            auto health = co_await client.health_data();
            // Sets the URL only when health is an object whose "backend" is an object with a
            // string "url"; for example {"backend":{"url":7}} sets nothing.
            if (!health || !health->is_object())
                co_return;
            auto backend = health->find("backend");
            if (backend == health->end() || !backend->is_object())
                co_return;
            auto url = backend->find("url");
            if (url != backend->end() && url->is_string())
                state.backend_url.set(url->get<std::string>());
        });
    });

    const auto& wizard = state.wizard.read();
    // The step's enum order (Install 0 to Done 3) indexes labels and the loop's four dots. At
    // Verify (2) dots 1 and 2 show complete, dot 3 active, dot 4 its number; a connecting line
    // goes before every dot but the first.
    const int at = static_cast<int>(wizard.step);
    static constexpr const char* labels[] = {"Install", "Pair", "Verify", "Done"};
    auto steps = ui::div().cls("add-node-steps");
    for (int k = 0; k < 4; ++k) {
        if (k > 0)
            steps.child(ui::div().cls("add-node-step-line"));
        steps.child(add_node::render_step_dot(static_cast<std::uint8_t>(k + 1), labels[k], k == at,
                                              k < at));
    }

    ui::Element body;
    // Each Step has a case; a new step needs one here, a label and a larger loop bound.
    switch (wizard.step) {
        case Step::Install:
            body = install_body(state, app);
            break;
        case Step::Pair:
            body = pair_body(wizard, state, app);
            break;
        case Step::Verify:
            body = verify_body(wizard);
            break;
        case Step::Done:
            body = done_body(wizard, app);
            break;
    }

    // The close button clears app.overlay at any step, even while a request is running.
    return ui::div()
        .cls("add-node-page")
        .child(ui::div()
                   .cls("add-node-header")
                   .child(ui::h2().text("Add a Node"))
                   .child(ui::button()
                              .cls("settings-close-btn")
                              .text("\u2715")
                              .on("click", [app] { app.overlay.set(std::nullopt); })))
        .child(std::move(steps))
        .child(ui::div().cls("add-node-content").child(std::move(body)));
}

}  // namespace telmor::pages
