#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace pty_testing {

namespace fs = std::filesystem;

// A plain POSIX shell with a fixed prompt and no start-up files, in a home of its own.
struct ShellEnv {
    telmor::test::TempDir home;
    telmor::test::ScopedEnv shell{"SHELL", "/bin/sh"};
    telmor::test::ScopedEnv home_var{"HOME", home.path().c_str()};
    telmor::test::ScopedEnv prompt{"PS1", "$ "};
    telmor::test::ScopedEnv env_file{"ENV", nullptr};
};

// True when `pid` is gone entirely: ended and collected, not left as a zombie.
inline bool process_gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    return !stat.is_open();
}

}  // namespace pty_testing
