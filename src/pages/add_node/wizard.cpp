/*
 * Pure transitions for the add-node wizard. Each click function checks the current step first, so
 * a repeated or stale click returns the wizard unchanged with Send::Nothing. The answer functions
 * merge a backend outcome into whatever wizard is current when it arrives; on_verify_answer
 * ignores answers once the step has left Verify, while on_code_answer applies at any step.
 */
#include "pages/add_node/wizard.hpp"

namespace telmor::pages::add_node {
namespace {

// name is tried only when node_name is absent, so a non-string node_name gives "New Node" even if
// name is a string.
std::string paired_name_from(const std::optional<Json>& data) {
    if (!data || !data->is_object())
        return "New Node";
    auto found = data->find("node_name");
    if (found == data->end())
        found = data->find("name");
    if (found != data->end() && found->is_string())
        return found->get<std::string>();
    return "New Node";
}

}  // namespace

Transition on_next(const Wizard& wizard, bool backend_url_known) {
    if (wizard.step != Step::Install)
        return {wizard, Send::Nothing};
    Wizard next = wizard;
    next.step = Step::Pair;
    next.generating = backend_url_known;
    next.pair_error = backend_url_known ? std::nullopt : std::optional<std::string>(kNoBackendUrl);
    return {std::move(next), backend_url_known ? Send::PairInitiate : Send::Nothing};
}

Transition on_back(const Wizard& wizard) {
    if (wizard.step != Step::Pair || wizard.generating)
        return {wizard, Send::Nothing};
    Wizard next = wizard;
    next.step = Step::Install;
    return {std::move(next), Send::Nothing};
}

Transition on_verify(const Wizard& wizard) {
    if (wizard.step != Step::Pair || wizard.generating || wizard.pair_code.empty())
        return {wizard, Send::Nothing};
    Wizard next = wizard;
    next.step = Step::Verify;
    next.check_rows = {{"Health check", false}, {"Authentication", false}};
    return {std::move(next), Send::PairVerify};
}

// A transport error or success false sets pair_error and keeps pair_code; a success with a string
// "code" sets it, other data empties it, and a success without data changes only generating.
Wizard on_code_answer(Wizard wizard, const api::Result<api::ActionResponse>& outcome) {
    wizard.generating = false;
    if (!outcome) {
        wizard.pair_error = "Connection error: " + outcome.error();
        return wizard;
    }
    const auto& answer = outcome.value();
    if (!answer.success) {
        wizard.pair_error = answer.error.value_or("Failed to generate code");
    } else if (answer.data) {
        const auto code = answer.data->is_object() ? answer.data->find("code") : answer.data->end();
        wizard.pair_code =
            answer.data->is_object() && code != answer.data->end() && code->is_string()
                ? code->get<std::string>()
                : std::string();
    }
    return wizard;
}

Wizard on_verify_answer(Wizard wizard, const api::Result<api::ActionResponse>& outcome) {
    if (wizard.step != Step::Verify)
        return wizard;
    if (!outcome) {
        wizard.pair_error = "Connection error: " + outcome.error();
        wizard.step = Step::Pair;
        return wizard;
    }
    const auto& answer = outcome.value();
    if (!answer.success) {
        wizard.pair_error = answer.error.value_or("Verification failed");
        wizard.step = Step::Pair;
        return wizard;
    }
    wizard.paired_name = paired_name_from(answer.data);
    wizard.step = Step::Done;
    return wizard;
}

}  // namespace telmor::pages::add_node
