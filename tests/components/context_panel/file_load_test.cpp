// What the file views ask the agent, and how each kind of answer becomes the text shown or the
// error shown in its place.
#include "components/context_panel/file_load.hpp"

#include <gtest/gtest.h>

namespace telmor::components {
namespace {

TEST(FileRequest, ResolvesCodeAndMarkdownUnderTheEffectivePathAndDiffsInIt) {
    const struct {
        const char* name;
        FileKind kind;
        std::optional<std::string> effective;
        FileRequest expected;
    } cases[] = {
        {"code under the root",
         FileKind::Code,
         "/repo",
         {"fs.read", Json::parse(R"({"path":"/repo/src/main.rs","start":1})"),
          "/repo/src/main.rs"}},
        {"code without a root",
         FileKind::Code,
         std::nullopt,
         {"fs.read", Json::parse(R"({"path":"src/main.rs","start":1})"), "src/main.rs"}},
        {"markdown",
         FileKind::Markdown,
         "/w",
         {"fs.read", Json::parse(R"({"path":"/w/src/main.rs","start":1})"), "/w/src/main.rs"}},
        {"diff in the root",
         FileKind::Diff,
         "/repo",
         {"git.diff", Json::parse(R"({"cwd":"/repo","path":"src/main.rs"})"), "src/main.rs"}},
        {"diff without a root",
         FileKind::Diff,
         std::nullopt,
         {"git.diff", Json::parse(R"({"cwd":"","path":"src/main.rs"})"), "src/main.rs"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_request(c.kind, "src/main.rs", c.effective), c.expected) << c.name;
}

TEST(FileOutcome, ShowsTheTextOnlyFromAnAcceptedAnswerThatCarriesIt) {
    // Builds a completed exchange from the given success flag, data and error, with the fourth
    // field always empty here.
    const auto answered = [](bool success, std::optional<Json> data,
                             std::optional<std::string> error = std::nullopt) {
        return util::Result<api::ActionResponse>(
            api::ActionResponse{success, std::move(data), std::move(error), std::nullopt});
    };
    // With nothing to show and no reason given, the message names the file.
    const FileOutcome no_text{std::nullopt, "No content: f.rs"};
    // A failed exchange, or a refusal with a reason, shows "name: reason" even when data came too.
    // A refusal without a reason is read like an acceptance. Without data, an error text is shown,
    // or else the no-content message. Code and Markdown need a string content, and an empty string
    // is still shown.
    const struct {
        const char* name;
        FileKind kind;
        util::Result<api::ActionResponse> answer;
        FileOutcome expected;
    } cases[] = {
        {"content",
         FileKind::Code,
         answered(true, Json{{"content", "a\nb"}}),
         {"a\nb", std::nullopt}},
        {"an empty file is a file",
         FileKind::Code,
         answered(true, Json{{"content", ""}}),
         {"", {}}},
        {"a failed exchange",
         FileKind::Code,
         util::fail("connection refused"),
         {std::nullopt, "f.rs: connection refused"}},
        {"a refusal carrying data is a refusal",
         FileKind::Code,
         answered(false, Json{{"content", ""}}, "denied"),
         {std::nullopt, "f.rs: denied"}},
        {"a refusal carrying data without a reason shows the data",
         FileKind::Code,
         answered(false, Json{{"content", "x"}}),
         {"x", std::nullopt}},
        {"a diff refusal carrying data without a reason shows the diff",
         FileKind::Diff,
         answered(false, Json{{"diff", "+a"}}),
         {"+a", std::nullopt}},
        {"a refusal carrying data without the text", FileKind::Markdown,
         answered(false, Json{{"other", "x"}}), no_text},
        {"a refusal with neither data nor reason", FileKind::Markdown,
         answered(false, std::nullopt), no_text},
        {"a diff refusal with neither data nor reason",
         FileKind::Diff,
         answered(false, std::nullopt),
         {std::nullopt, "No diff data for: f.rs"}},
        {"a refusal without data, with a reason",
         FileKind::Diff,
         answered(false, std::nullopt, "denied"),
         {std::nullopt, "f.rs: denied"}},
        {"no data, an error text",
         FileKind::Code,
         answered(true, std::nullopt, "gone"),
         {{}, "f.rs: gone"}},
        {"neither", FileKind::Code, answered(true, std::nullopt), no_text},
        {"content that is no text", FileKind::Code, answered(true, Json{{"content", 3}}), no_text},
        {"no content key", FileKind::Markdown, answered(true, Json{{"other", "x"}}), no_text},
        {"diff",
         FileKind::Diff,
         answered(true, Json{{"diff", "+a"}, {"content", "x"}}),
         {"+a", {}}},
        {"diff falls back to content",
         FileKind::Diff,
         answered(true, Json{{"content", "x"}}),
         {"x", {}}},
        {"an empty diff", FileKind::Diff, answered(true, Json{{"diff", ""}}), {"", {}}},
        {"a diff that is no text is no changes",
         FileKind::Diff,
         answered(true, Json{{"diff", nullptr}, {"content", "x"}}),
         {"", {}}},
        {"a diff that is a number is no changes",
         FileKind::Diff,
         answered(true, Json{{"diff", 3}}),
         {"", {}}},
        {"neither diff nor content",
         FileKind::Diff,
         answered(true, Json{{"other", "x"}}),
         {std::nullopt, "No diff data for: f.rs"}},
    };
    // For a diff, a diff key wins over content, and a diff that is null or a number means no
    // changes. Content is used only when there is no diff key, and having neither gives "No diff
    // data for:" with the name.
    for (const auto& c : cases) {
        // Action and params are left empty, and the third field supplies the name used in each
        // message.
        const FileRequest request{"", Json::object(), "f.rs"};
        EXPECT_EQ(file_outcome(c.kind, request, c.answer), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace telmor::components
