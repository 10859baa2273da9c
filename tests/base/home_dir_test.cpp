#include "base/home_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace telmor {
namespace {

TEST(HomeDir, OnlyAUsableHomeIsGiven) {
    struct Case {
        const char* home;  // null: unset
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"/home/ada", "/home/ada"},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        // Not text: it could not go into JSON, logs or the page as it is.
        {"/home/\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        test::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(home_dir(), c.expected) << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace telmor
