#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "scoped_env.hpp"

namespace pty_testing {

namespace fs = std::filesystem;

// A temporary directory, removed with everything in it.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "telmor-pty-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// A plain POSIX shell with a fixed prompt and no start-up files, in a home of its own.
struct ShellEnv {
    TempDir home;
    ScopedEnv shell{"SHELL", "/bin/sh"};
    ScopedEnv home_var{"HOME", home.path.c_str()};
    ScopedEnv prompt{"PS1", "$ "};
    ScopedEnv env_file{"ENV", nullptr};
};

// True when `pid` is gone entirely: ended and collected, not left as a zombie.
inline bool process_gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    return !stat.is_open();
}

// Waits, with a bound, for a condition that another thread makes true.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace pty_testing
