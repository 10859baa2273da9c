/*
 * Table tests for how a release channel becomes file names and which texts may become path
 * components. The production channel gives the bare binary and bundle names; other channels add
 * their text to the binary name. Only the nightly and preview bundles get a suffixed name here,
 * matched case-sensitively, and the other channels fall back to Telmor.app. check_plain_name turns
 * down empty text, dot names, slashes and NUL, and names the checked field in its error.
 */
#include <gtest/gtest.h>

#include <string>

#include "updater/names.hpp"

namespace telmor::updater {
namespace {

TEST(ReleaseNames, ChannelsNameTheExecutableAndTheBundle) {
    struct Case {
        std::string channel, exe, app;
    };
    const Case cases[] = {
        {"production", "telmor", "Telmor.app"},
        {"nightly", "telmor-nightly", "Telmor Nightly.app"},
        {"preview", "telmor-preview", "Telmor Preview.app"},
        {"Nightly", "telmor-Nightly", "Telmor.app"},  // compared exactly
        {"beta", "telmor-beta", "Telmor.app"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(channel_binary_name(c.channel), c.exe) << c.channel;
        EXPECT_EQ(channel_app_name(c.channel), c.app) << c.channel;
    }
}

TEST(ReleaseNames, OnlyPlainNamesMayBecomePathComponents) {
    struct Case {
        std::string text;
        bool plain;
    };
    const Case cases[] = {
        {"de7a9e0", true},
        {"nightly", true},
        {"a.b-c_d", true},
        {"..hidden", true},  // a name that merely starts with dots stays inside its folder
        {"", false},
        {".", false},
        {"..", false},
        {"../../etc", false},
        {"a/b", false},
        {"/abs", false},
        {std::string("ab\0cd", 5), false},
    };
    for (const auto& c : cases) {
        auto checked = check_plain_name("commit_short", c.text);
        EXPECT_EQ(checked.ok(), c.plain) << '"' << c.text << '"';
        if (!checked.ok()) {
            // A refusal must quote the field name passed in, so the caller can tell which manifest
            // field was rejected.
            EXPECT_NE(checked.error().find("commit_short"), std::string::npos) << checked.error();
        }
    }
}

}  // namespace
}  // namespace telmor::updater
