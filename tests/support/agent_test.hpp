#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/dev_agent.hpp"
#include "support/scoped_env.hpp"

namespace telmor::test {

// A test against a dev agent of its own: before each test the agent starts under a temporary
// HOME and HOME points there, so that AgentClient::local() reaches it; both go after the test.
// The test is skipped where node or the dev agent is missing.
class AgentTest : public ::testing::Test {
  protected:
    explicit AgentTest(std::vector<std::string> agent_args = {})
        : agent_args_(std::move(agent_args)) {}

    void SetUp() final {
        if (!DevAgent::available())
            GTEST_SKIP() << "node or the dev agent is missing";
        agent = std::make_unique<DevAgent>(agent_args_);
        home = std::make_unique<ScopedEnv>("HOME", agent->home());
        SetUpWithAgent();
    }

    // The test's own set-up, once the agent runs and HOME points at it.
    virtual void SetUpWithAgent() {}

    // Declared before the derived fixture's members, so the agent outlives what talks to it.
    std::unique_ptr<DevAgent> agent;
    std::unique_ptr<ScopedEnv> home;

  private:
    std::vector<std::string> agent_args_;
};

}  // namespace telmor::test
