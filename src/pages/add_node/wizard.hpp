#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/types.hpp"

// The add-node wizard as a value and its transitions: the page keeps one Wizard in a signal,
// feeds it the clicks and the account backend's answers, and sends what a transition asks for.
namespace telmor::pages::add_node {

enum class Step { Install, Pair, Verify, Done };

struct CheckRow {
    std::string name;
    bool passed = false;
    friend bool operator==(const CheckRow&, const CheckRow&) = default;
};

struct Wizard {
    Step step = Step::Install;
    std::string pair_code;
    std::optional<std::string> pair_error;
    std::string paired_name;
    std::vector<CheckRow> check_rows;
    bool generating = false;
    friend bool operator==(const Wizard&, const Wizard&) = default;
};

// What a transition asks the page to send to the account backend.
enum class Send { Nothing, PairInitiate, PairVerify };

struct Transition {
    Wizard next;
    Send send = Send::Nothing;
};

inline constexpr const char* kNoBackendUrl =
    "Backend URL not available. Make sure --backend-url is set.";

// "Next: Pair your node": from Install only (a second click of the same press does nothing).
// Without a known backend URL the Pair step shows why instead of asking for a code.
Transition on_next(const Wizard& wizard, bool backend_url_known);
// "← Back": from Pair to Install.
Transition on_back(const Wizard& wizard);
// "Verify Connection →": from Pair, with a code, to Verify with two pending checks.
Transition on_verify(const Wizard& wizard);
// The answer to "node.pair.initiate".
Wizard on_code_answer(Wizard wizard, const api::Result<api::ActionResponse>& outcome);
// The answer to "node.pair.verify". A success without data still finishes: the node is paired,
// only its name is unknown ("New Node").
Wizard on_verify_answer(Wizard wizard, const api::Result<api::ActionResponse>& outcome);

}  // namespace telmor::pages::add_node
