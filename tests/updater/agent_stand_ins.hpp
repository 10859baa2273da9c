#pragma once

#include <filesystem>
#include <string>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace telmor::test {

// A Unix socket that accepts connections (they wait in its backlog) while it lives.
class ListeningSocket {
  public:
    explicit ListeningSocket(std::filesystem::path path);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool ok() const { return fd_ >= 0; }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// A stand-in for the user's service manager, first on PATH while it lives: `systemctl --user cat
// UNIT` succeeds when the test says the unit exists; every call is recorded.
class FakeSystemctl {
  public:
    explicit FakeSystemctl(bool unit_exists);
    std::string calls() const;

  private:
    TempDir dir_;
    std::string path_value_;
    ScopedEnv path_;
};

}  // namespace telmor::test
