/*
 * Checks how a workflow context is read from the API. Anything but a JSON true in "active" gives
 * the default context. Every other field is kept only when its JSON kind matches, with counts
 * taken only as unsigned integers. The breadcrumb built from stage, phase and step is checked too.
 */
#include "chat/workflow_context.hpp"

#include <gtest/gtest.h>

namespace telmor::chat {
namespace {

TEST(WorkflowContextTest, AnythingButActiveTrueIsInactive) {
    // A false, string or numeric "active" gives the default even when other fields are present.
    for (const char* text : {"null", "[]", R"({"active":false,"phase_name":"x"})",
                             R"({"active":"true"})", R"({"active":1})", "{}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WorkflowContext::from_api(Json::parse(text)), WorkflowContext{});
    }
}

TEST(WorkflowContextTest, ReadsEveryFieldByItsKind) {
    // chain_name is the part of chain_type after its last colon, and a zero count is kept as zero
    // rather than dropped.
    const auto ctx = WorkflowContext::from_api(Json::parse(R"({
        "active": true, "problem_id": "p1", "chain_type": "standard:triage", "phase_name": "build",
        "step_name": "", "paused": true, "is_read_only": "yes", "step_index": 2, "total_steps": 5,
        "phase_remaining_secs": 0, "chain_stage_name": "stage", "chain_current_stage": 1,
        "chain_total_stages": 3, "session_focus": "f"})"));
    EXPECT_TRUE(ctx.active);
    EXPECT_EQ(ctx.problem_id, "p1");
    EXPECT_EQ(ctx.chain_name, "triage");
    EXPECT_EQ(ctx.phase_name, "build");
    EXPECT_EQ(ctx.step_name, "");
    EXPECT_TRUE(ctx.paused);
    EXPECT_FALSE(ctx.is_read_only);  // not a boolean
    EXPECT_EQ(ctx.step_index, 2u);
    EXPECT_EQ(ctx.total_steps, 5u);
    EXPECT_EQ(ctx.phase_remaining_secs, 0u);
    EXPECT_EQ(ctx.chain_current_stage, 1u);
    EXPECT_EQ(ctx.chain_total_stages, 3u);
    EXPECT_EQ(ctx.session_focus, "f");
}

TEST(WorkflowContextTest, ChainNameAndCounts) {
    struct Case {
        const char* json;
        std::optional<std::string> chain_name;
        std::optional<std::uint64_t> step_index, total_steps;
    };
    // A chain_type without a colon is kept whole, and a trailing colon leaves it empty. Negative,
    // fractional or string counts are dropped, while the largest unsigned 64-bit value is kept.
    const Case cases[] = {
        {R"({"active":true,"chain_type":"plain"})", "plain", {}, {}},
        {R"({"active":true,"chain_type":"a:b:"})", "", {}, {}},
        {R"({"active":true,"chain_type":"a:b:c"})", "c", {}, {}},
        {R"({"active":true,"chain_type":7})", std::nullopt, {}, {}},
        {R"({"active":true,"step_index":-1,"total_steps":2.5})", std::nullopt, {}, {}},
        {R"({"active":true,"step_index":"3","total_steps":18446744073709551615})",
         std::nullopt,
         {},
         18446744073709551615ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto ctx = WorkflowContext::from_api(Json::parse(c.json));
        EXPECT_EQ(ctx.chain_name, c.chain_name);
        EXPECT_EQ(ctx.step_index, c.step_index);
        EXPECT_EQ(ctx.total_steps, c.total_steps);
    }
}

TEST(WorkflowContextTest, BreadcrumbJoinsThePartsThatArePresent) {
    WorkflowContext ctx;
    EXPECT_EQ(ctx.breadcrumb(), "");
    ctx.phase_name = "build";
    EXPECT_EQ(ctx.breadcrumb(), "build");
    ctx.chain_stage_name = "stage";
    ctx.step_name = "";
    // A step set to an empty string still counts as present, so the separator before it stays.
    EXPECT_EQ(ctx.breadcrumb(), "stage › build › ");
    ctx.step_name = "test";
    EXPECT_EQ(ctx.breadcrumb(), "stage › build › test");
}

}  // namespace
}  // namespace telmor::chat
