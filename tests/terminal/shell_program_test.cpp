#include "platform/pty/shell_program.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "scoped_env.hpp"

namespace fs = std::filesystem;
using namespace telmor::platform;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "telmor-shell-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path add_file(const std::string& name, bool executable) const {
        auto file = path / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read);
        return file;
    }
};

TEST(ShellProgram, ShellVariableOrBash) {
    struct Case {
        const char* env;
        std::string expected;
    };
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

TEST(ShellProgram, Utf8Validation) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"caf\xc3\xa9", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xe2\x82", false},          // cut short
        {"\xc3", false},              // cut short at the end
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\x80", false},              // stray continuation byte
        {"a\xc3(b", false},           // bad continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
    }
}

TEST(ShellProgram, StartDirectoryFallsBackToHome) {
    TempDir home;
    TempDir work;
    auto file = work.add_file("plain-file", false);
    ScopedEnv env("HOME", home.path.c_str());

    EXPECT_EQ(start_directory(work.path.string()), work.path.string());
    EXPECT_EQ(start_directory((work.path / "missing").string()), home.path.string());
    EXPECT_EQ(start_directory(file.string()), home.path.string());
    EXPECT_EQ(start_directory(""), home.path.string());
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
    auto local = dir.add_file("local-shell", true);
    auto nested = dir.add_file("sub/nested-shell", true);
    auto on_path = bin.add_file("path-shell", true);
    bin.add_file("not-executable", false);
    const std::string path_env = "/nonexistent-dir::" + bin.path.string();

    struct Case {
        std::string program;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {local.string(), local.string()}, {(dir.path / "absent").string(), std::nullopt},
        {"local-shell", local.string()},  {"sub/nested-shell", nested.string()},
        {"path-shell", on_path.string()}, {"not-executable", std::nullopt},
        {"sub/path-shell", std::nullopt},  // a name with a slash is not searched along PATH
        {"absent-shell", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_program(c.program, dir.path.string(), path_env.c_str()), c.expected)
            << c.program;
    }
    EXPECT_EQ(resolve_program("path-shell", dir.path.string(), nullptr), std::nullopt);
}

TEST(ShellProgram, MissingProgramText) {
    EXPECT_EQ(missing_program_error("nosh"),
              "Unable to spawn nosh because it doesn't exist on the filesystem and was not found "
              "in PATH");
}

}  // namespace
