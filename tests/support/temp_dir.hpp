#pragma once

#include <string>

namespace telmor::test {

// A fresh directory under /tmp, removed with everything in it on destruction. Short, so Unix
// socket paths inside it stay within the address limit.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes `content` to `relative` (parent folders created); returns the full path.
    std::string write_file(const std::string& relative, const std::string& content,
                           bool executable = false) const;

  private:
    std::string path_;
};

}  // namespace telmor::test
