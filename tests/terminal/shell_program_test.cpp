/*
 * Checks the helpers the pty layer uses to pick and launch a shell. They choose the program from a
 * SHELL value, pick a start directory that falls back to HOME, resolve a program name against a
 * base directory and a PATH string, and word the error for a program that cannot be found. Each
 * test sets its own environment and temporary directories, so the results do not depend on the
 * machine's own HOME or PATH.
 */
#include "platform/pty/shell_program.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace telmor::platform;
using telmor::test::ScopedEnv;
using telmor::test::TempDir;

namespace {

// An executable, or merely readable, shell script named `name` in `dir`.
fs::path add_script(const TempDir& dir, const std::string& name, bool executable) {
    // The content is only a shebang line, because the resolution checks look at nothing but
    // whether the file exists and whether it has the executable bit.
    return dir.write_file(name, "#!/bin/sh\n", executable);
}

TEST(ShellProgram, ShellVariableOrBash) {
    struct Case {
        const char* env;
        std::string expected;
    };
    // An unset or empty SHELL gives the bash default. Any other value, even a bare name, comes
    // back as given, except the last case, where the helper falls back to the default.
    const Case cases[] = {
        {nullptr, "/bin/bash"},
        {"", "/bin/bash"},
        {"/bin/sh", "/bin/sh"},
        {"zsh", "zsh"},
        {"/opt/\xc3\xa9/sh", "/opt/\xc3\xa9/sh"},
        {"/opt/\xff/sh", "/bin/bash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_program(c.env), c.expected) << (c.env ? c.env : "(unset)");
    }
}

TEST(ShellProgram, StartDirectoryFallsBackToHome) {
    TempDir home;
    TempDir work;
    auto file = add_script(work, "plain-file", false);
    ScopedEnv env("HOME", home.path().c_str());

    EXPECT_EQ(start_directory(work.path()), work.path());
    // A missing path, a regular file and an empty string all fall back to HOME, which the
    // ScopedEnv points at a fresh temporary directory.
    EXPECT_EQ(start_directory((fs::path(work.path()) / "missing").string()), home.path());
    EXPECT_EQ(start_directory(file.string()), home.path());
    EXPECT_EQ(start_directory(""), home.path());
}

TEST(ShellProgram, StartDirectoryWithoutHomeUsesTheAccount) {
    ScopedEnv env("HOME", nullptr);
    auto dir = start_directory("/no/such/directory");
    EXPECT_FALSE(dir.empty());
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
}

TEST(ShellProgram, ResolvesAbsoluteRelativeAndSearchPathNames) {
    TempDir dir;
    TempDir bin;
    auto local = add_script(dir, "local-shell", true);
    auto nested = add_script(dir, "sub/nested-shell", true);
    auto on_path = add_script(bin, "path-shell", true);
    add_script(bin, "not-executable", false);
    // An empty segment and a nonexistent directory come before bin, so a match in bin shows that
    // the search steps past entries that yield nothing.
    const std::string path_env = "/nonexistent-dir::" + bin.path();

    struct Case {
        std::string program;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {local.string(), local.string()},
        {(fs::path(dir.path()) / "absent").string(), std::nullopt},
        {"local-shell", local.string()},
        {"sub/nested-shell", nested.string()},
        {"path-shell", on_path.string()},
        {"not-executable", std::nullopt},
        {"sub/path-shell", std::nullopt},  // a name with a slash is not searched along PATH
        {"absent-shell", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // dir is passed as the base for relative names, which is how "local-shell" and
        // "sub/nested-shell" resolve without PATH.
        EXPECT_EQ(resolve_program(c.program, dir.path(), path_env.c_str()), c.expected)
            << c.program;
    }
    // With no PATH at all, a bare name that exists only in bin is not found.
    EXPECT_EQ(resolve_program("path-shell", dir.path(), nullptr), std::nullopt);
}

TEST(ShellProgram, MissingProgramText) {
    EXPECT_EQ(missing_program_error("nosh"),
              "Unable to spawn nosh because it doesn't exist on the filesystem and was not found "
              "in PATH");
}

}  // namespace
