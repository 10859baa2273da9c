// The pages' plain-value logic: the sign-in request and answer, the onboarding checks,
// the settings choice, the add-node transitions and commands, and the project details.
#include <gtest/gtest.h>

#include "pages/add_node/commands.hpp"
#include "pages/add_node/wizard.hpp"
#include "pages/onboarding/onboarding_steps.hpp"
#include "pages/project/project_details.hpp"
#include "pages/settings/connection_choice.hpp"
#include "pages/sign_in/sign_in_request.hpp"

namespace telmor::pages {
namespace {

// Builds an agent response; data and error stay empty unless given.
api::ActionResponse answer(bool success, std::optional<Json> data = std::nullopt,
                           std::optional<std::string> error = std::nullopt) {
    api::ActionResponse a;
    a.success = success;
    a.data = std::move(data);
    a.error = std::move(error);
    return a;
}

// make_request(email, password, name, registering) trims every text, including non-ASCII spaces,
// and picks the login or register action.
TEST(SignInRequest, SendsTrimmedTextsAndTheNameOnlyWhenRegisteringWithOne) {
    auto login = sign_in::make_request(" a@b.c ", "pw ", "Dana", false);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->action, "users.login");
    EXPECT_EQ(login->params, (Json{{"email", "a@b.c"}, {"password", "pw"}}));

    // The name is trimmed of a no-break space and a plain space and sent only for register.
    auto named = sign_in::make_request("a@b.c", "password1", "\u00A0Dana ", true);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->action, "users.register");
    EXPECT_EQ(named->params,
              (Json{{"email", "a@b.c"}, {"password", "password1"}, {"name", "Dana"}}));

    // A name of spaces is left out of the params, not sent empty.
    auto unnamed = sign_in::make_request("a@b.c", "password1", "   ", true);
    ASSERT_TRUE(unnamed);
    EXPECT_FALSE(unnamed->params.contains("name"));

    // A password of spaces alone, or a blank email, gives no request at all.
    EXPECT_FALSE(sign_in::make_request("a@b.c", "\u3000 ", "", false));
    EXPECT_FALSE(sign_in::make_request(" ", "pw", "", true));
    // can_submit needs both texts non-blank; a true first argument blocks submitting even when
    // both are filled.
    EXPECT_FALSE(sign_in::can_submit(false, "a@b.c", "  "));
    EXPECT_FALSE(sign_in::can_submit(true, "a@b.c", "pw"));
    EXPECT_TRUE(sign_in::can_submit(false, "a@b.c", "pw"));
}

// read_answer turns an agent result into either the signed-in key and name or the error line the
// page shows.
TEST(SignInAnswer, ReadsTheKeyAndUserNameOrTheErrorLine) {
    using Outcome = std::variant<sign_in::SignedIn, std::string>;
    auto signed_in = [](std::string key, std::string name) {
        return Outcome(sign_in::SignedIn{std::move(key), std::move(name)});
    };
    struct Case {
        const char* what;
        api::Result<api::ActionResponse> in;
        Outcome out;
    };
    // Transport failures gain a "Connection error: " prefix; refusals show the backend's error or
    // "Authentication failed"; the name is taken when it is a string, even an empty one, otherwise
    // the email when that is a string, otherwise empty.
    const Case cases[] = {
        {"transport failure", util::fail("Backend request failed: refused"),
         Outcome("Connection error: Backend request failed: refused")},
        {"refused with text", answer(false, std::nullopt, "Bad password"), Outcome("Bad password")},
        {"refused without text", answer(false), Outcome("Authentication failed")},
        {"name wins", answer(true, Json{{"api_key", "k"}, {"name", "Dana"}, {"email", "d@x.y"}}),
         signed_in("k", "Dana")},
        {"empty name is kept", answer(true, Json{{"api_key", "k"}, {"name", ""}, {"email", "e"}}),
         signed_in("k", "")},
        {"email when name is no string",
         answer(true, Json{{"api_key", "k"}, {"name", 3}, {"email", "d@x.y"}}),
         signed_in("k", "d@x.y")},
        {"neither", answer(true, Json{{"api_key", "k"}}), signed_in("k", "")},
        // A success that carries no usable key did not sign in: say so.
        {"no data", answer(true), Outcome("Authentication failed")},
        {"data not an object", answer(true, Json::array()), Outcome("Authentication failed")},
        {"key a number", answer(true, Json{{"api_key", 5}}), Outcome("Authentication failed")},
        {"key null", answer(true, Json{{"api_key", nullptr}}), Outcome("Authentication failed")},
        {"key empty", answer(true, Json{{"api_key", ""}}), Outcome("Authentication failed")},
    };
    // Each case is labelled with its `what` on failure.
    for (const auto& c : cases)
        EXPECT_EQ(sign_in::read_answer(c.in), c.out) << c.what;
    // The stored preferences keep an empty name rather than dropping the field.
    EXPECT_EQ(sign_in::stored_preferences({"k", ""}),
              (Json{{"backend_api_key", "k"}, {"backend_user_name", ""}}));
}

TEST(OnboardingSteps, ChecksTogglesAndDots) {
    // check_name trims spaces, including a no-break space, before deciding the name is empty.
    EXPECT_EQ(onboarding::check_name(" \u00A0"), "Please enter your name");
    EXPECT_EQ(onboarding::check_name(" Dana "), std::nullopt);
    // These cases accept a text only when it has both an at sign and a full stop, in either order,
    // once trimmed.
    const std::pair<const char*, std::optional<std::string>> emails[] = {
        {"  ", "Please enter your email"},
        {"a@b", "Please enter a valid email"},
        {"a.b", "Please enter a valid email"},
        {"first.last@host", std::nullopt},  // the full stop may stand before the at sign
        {" a@b.c\u2003", std::nullopt},
    };
    for (const auto& [text, error] : emails)
        EXPECT_EQ(onboarding::check_email(text), error) << text;

    // toggle_role appends a role that is absent and removes one that is present, so removing and
    // re-adding ops moves it after developer.
    std::vector<std::string> roles;
    roles = onboarding::toggle_role(roles, "ops");
    roles = onboarding::toggle_role(roles, "developer");
    EXPECT_EQ(roles, (std::vector<std::string>{"ops", "developer"}));
    roles = onboarding::toggle_role(roles, "ops");
    roles = onboarding::toggle_role(roles, "ops");
    EXPECT_EQ(roles, (std::vector<std::string>{"developer", "ops"}));

    using onboarding::Step;
    // step_dot_class(index, current) marks earlier dots done and the current one active; in these
    // cases Email sits at index 1.
    EXPECT_STREQ(onboarding::step_dot_class(0, Step::Email), "step-dot done");
    EXPECT_STREQ(onboarding::step_dot_class(1, Step::Email), "step-dot active");
    EXPECT_STREQ(onboarding::step_dot_class(2, Step::Email), "step-dot");
    // Both texts are trimmed, a tab included, and onboarding_completed is always set true.
    EXPECT_EQ(onboarding::saved_preferences(" Dana ", "\ta@b.c ", {"ops"}),
              (Json{{"display_name", "Dana"},
                    {"email", "a@b.c"},
                    {"roles", {"ops"}},
                    {"onboarding_completed", true}}));
}

TEST(SettingsChoice, StoresTrimmedValuesAndNeverShowsAStoredKey) {
    // A blank URL and no key both store null, clearing the stored values.
    EXPECT_EQ(settings::agent_preferences("  ", std::nullopt),
              (Json{{"agent_url", nullptr}, {"agent_api_key", nullptr}}));
    // The URL is trimmed; the key is stored as passed.
    EXPECT_EQ(settings::agent_preferences(" http://h:3001 ", std::string("k")),
              (Json{{"agent_url", "http://h:3001"}, {"agent_api_key", "k"}}));

    // masked_key hides the middle of a key and keeps only its last four characters; a short key
    // shows none of its text.
    const std::string stored = "sk-live-0123456789abcd";
    const auto mask = settings::masked_key(stored);
    EXPECT_EQ(mask.find("0123456789"), std::string::npos);
    EXPECT_TRUE(mask.ends_with("abcd"));
    EXPECT_EQ(settings::masked_key("short").find("short"), std::string::npos);
    // The mask stands for the stored key; anything typed replaces it.
    EXPECT_EQ(settings::key_to_send(mask, stored), stored);
    EXPECT_EQ(settings::key_to_send(" new-key ", stored), "new-key");
    EXPECT_EQ(settings::key_to_send("", stored), std::nullopt);
    EXPECT_EQ(settings::key_to_send(" \u00A0", std::nullopt), std::nullopt);

    // save_message prefixes transport failures, says "Saved" on success and puts the error text
    // after "Error: ", leaving nothing after it when the backend gave none.
    EXPECT_EQ(settings::save_message(util::fail("Unix connect failed: x")),
              "Connection error: Unix connect failed: x");
    EXPECT_EQ(settings::save_message(answer(true)), "Saved");
    EXPECT_EQ(settings::save_message(answer(false)), "Error: ");
    EXPECT_EQ(settings::save_message(answer(false, std::nullopt, "no")), "Error: no");
    // In these cases message_class marks the error and connection-failure texts as errors and the
    // other messages as success.
    for (const char* text : {"Error: x", "Cannot reach h", "Connection error: y"})
        EXPECT_STREQ(settings::message_class(text), "settings-msg error") << text;
    for (const char* text : {"Saved", "Switched to local agent", "Connected to remote agent"})
        EXPECT_STREQ(settings::message_class(text), "settings-msg success") << text;
}

// Each wizard handler returns the next wizard state together with the request, if any, it should
// send.
TEST(AddNodeWizard, TransitionTable) {
    using add_node::Send;
    using add_node::Step;
    using add_node::Wizard;
    Wizard install;
    Wizard pair_with_code;
    pair_with_code.step = Step::Pair;
    pair_with_code.pair_code = "ABCD-1234";
    // A copy of the Pair state with a code, marked as already waiting for a code.
    Wizard generating = pair_with_code;
    generating.generating = true;
    Wizard verifying = pair_with_code;
    verifying.step = Step::Verify;
    Wizard pair_without_code;
    pair_without_code.step = Step::Pair;

    struct Case {
        const char* what;
        add_node::Transition got;
        Step step;
        Send send;
    };
    // on_next(wizard, has_backend_url) always moves to Pair but asks for a code only with a
    // backend URL and when no code request is already under way.
    const Case cases[] = {
        {"Next asks for a code", add_node::on_next(install, true), Step::Pair, Send::PairInitiate},
        {"Next without a backend URL", add_node::on_next(install, false), Step::Pair,
         Send::Nothing},
        {"a second Next of the same press", add_node::on_next(generating, true), Step::Pair,
         Send::Nothing},
        {"Back", add_node::on_back(pair_with_code), Step::Install, Send::Nothing},
        {"Back while generating", add_node::on_back(generating), Step::Pair, Send::Nothing},
        {"Verify", add_node::on_verify(pair_with_code), Step::Verify, Send::PairVerify},
        {"a second Verify", add_node::on_verify(verifying), Step::Verify, Send::Nothing},
        {"Verify without a code", add_node::on_verify(pair_without_code), Step::Pair,
         Send::Nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.next.step, c.step) << c.what;
        EXPECT_EQ(c.got.send, c.send) << c.what;
    }
    // A sent code request sets generating; a missing URL sets pair_error to kNoBackendUrl instead.
    EXPECT_TRUE(add_node::on_next(install, true).next.generating);
    EXPECT_EQ(add_node::on_next(install, false).next.pair_error, add_node::kNoBackendUrl);
    // Verify resets both check rows to not passed.
    EXPECT_EQ(
        add_node::on_verify(pair_with_code).next.check_rows,
        (std::vector<add_node::CheckRow>{{"Health check", false}, {"Authentication", false}}));

    // Code answers.
    auto coded = add_node::on_code_answer(generating, answer(true, Json{{"code", "WXYZ-0001"}}));
    EXPECT_EQ(coded.pair_code, "WXYZ-0001");
    EXPECT_FALSE(coded.generating);
    // A code that is not a string clears the code, while an answer with no data keeps the old one.
    EXPECT_EQ(add_node::on_code_answer(generating, answer(true, Json{{"code", 1}})).pair_code, "");
    EXPECT_EQ(add_node::on_code_answer(generating, answer(true)).pair_code, "ABCD-1234");
    // A refusal gives a fixed error line; a transport failure gives the prefixed transport text.
    EXPECT_EQ(add_node::on_code_answer(generating, answer(false)).pair_error,
              "Failed to generate code");
    EXPECT_EQ(
        add_node::on_code_answer(generating, util::fail("Backend request failed: x")).pair_error,
        "Connection error: Backend request failed: x");

    // Verify answers.
    struct Verified {
        const char* what;
        api::Result<api::ActionResponse> in;
        Step step;
        std::string name_or_error;
    };
    // The paired name is node_name when it is a string, else name, else "New Node"; a null
    // node_name falls through to name.
    const Verified verified[] = {
        {"node_name", answer(true, Json{{"node_name", "box"}, {"name", "other"}}), Step::Done,
         "box"},
        {"name", answer(true, Json{{"name", "other"}}), Step::Done, "other"},
        {"null node_name", answer(true, Json{{"node_name", nullptr}, {"name", "other"}}),
         Step::Done, "New Node"},
        {"neither", answer(true, Json::object()), Step::Done, "New Node"},
        // Paired, name unknown: finishing beats waiting forever on the checks.
        {"no data", answer(true), Step::Done, "New Node"},
        {"refused", answer(false), Step::Pair, "Verification failed"},
        {"refused with text", answer(false, std::nullopt, "Invalid pairing code"), Step::Pair,
         "Invalid pairing code"},
        {"transport", util::fail("Backend request failed: t"), Step::Pair,
         "Connection error: Backend request failed: t"},
    };
    for (const auto& v : verified) {
        auto next = add_node::on_verify_answer(verifying, v.in);
        EXPECT_EQ(next.step, v.step) << v.what;
        // Done states are checked by their name, others by their error line.
        EXPECT_EQ(next.step == Step::Done ? next.paired_name : next.pair_error.value_or(""),
                  v.name_or_error)
            << v.what;
    }
}

TEST(AddNodeCommands, QuotesOnlyWhatAShellReadsAndCopiesAsJsonLiterals) {
    // Plain words go out unquoted; only words a shell would read specially are single-quoted.
    EXPECT_EQ(add_node::pair_command("ABCD-1234", "http://127.0.0.1:4100"),
              "telmor node pair --code ABCD-1234 --backend-url http://127.0.0.1:4100");
    EXPECT_EQ(add_node::pair_command("a b", "http://h/?x=1&y=$(id)"),
              "telmor node pair --code 'a b' --backend-url 'http://h/?x=1&y=$(id)'");
    // A single quote is written by closing the quoted run, adding an escaped quote and reopening:
    // it's becomes 'it'\''s'.
    EXPECT_EQ(add_node::shell_word("it's"), "'it'\\''s'");
    // An empty word still becomes a quoted empty argument.
    EXPECT_EQ(add_node::shell_word(""), "''");
    EXPECT_EQ(add_node::shell_word("`x`"), "'`x`'");

    // The text becomes a double-quoted JSON string: backslash, double quote and newline are
    // escaped, while backticks and ${ stay as they are inside double quotes.
    EXPECT_EQ(add_node::clipboard_script("a`b${c}\\d\"e\nf"),
              "navigator.clipboard.writeText(\"a`b${c}\\\\d\\\"e\\nf\")");
    // A byte that is not valid UTF-8 is written as the replacement character instead of being
    // copied raw.
    EXPECT_EQ(add_node::clipboard_script("\xFF"),
              "navigator.clipboard.writeText(\"\xEF\xBF\xBD\")");
}

TEST(ProjectDetails, ReadsLenientlyWithDefaults) {
    // from_json reads each field on its own and falls back to a default when a field is missing or
    // of the wrong type.
    auto details = project::ProjectDetails::from_json(Json{
        {"id", "p1"},
        {"name", "demo"},
        {"created_at", "2026-01-01"},
        {"repo_count", 5},
        {"repositories",
         {{{"name", "web"}, {"remote_url", ""}, {"main_checkout", "/w"}},
          {{"name", 3}},
          {{"name", "api"}, {"remote_url", "git@h:a.git"}, {"default_branch", "dev"}}}},
    });
    EXPECT_EQ(details.created, "2026-01-01");
    EXPECT_EQ(details.repo_count, 5u);
    // The repository whose name is not a string is skipped entirely.
    ASSERT_EQ(details.repositories.size(), 2u);
    // A missing default_branch becomes "main" and a missing main_checkout becomes empty.
    EXPECT_EQ(details.repositories[0], (project::RepoInfo{"web", "", "/w", "main"}));
    EXPECT_EQ(details.repositories[1], (project::RepoInfo{"api", "git@h:a.git", "", "dev"}));

    // created_at_relative wins over created_at when both are present.
    EXPECT_EQ(project::ProjectDetails::from_json(
                  Json{{"created_at_relative", "2 days ago"}, {"created_at", "x"}})
                  .created,
              "2 days ago");
    // Only a non-negative integer is taken as repo_count; a negative, fractional, string or null
    // count gives 0.
    for (const Json& count : {Json(-1), Json(2.5), Json("3"), Json(nullptr)})
        EXPECT_EQ(project::ProjectDetails::from_json(Json{{"repo_count", count}}).repo_count, 0u)
            << count;
    // A document that is not an object yields an all-default ProjectDetails.
    EXPECT_EQ(project::ProjectDetails::from_json(Json::array()), project::ProjectDetails{});
}

}  // namespace
}  // namespace telmor::pages
