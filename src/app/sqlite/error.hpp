#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace telmor::app::sqlite {

// A failed SQLite call; what() is SQLite's own message for it.
class Error : public std::runtime_error {
  public:
    Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// Throws Error with the connection's latest message when `code` is not one of the success codes.
void check(sqlite3* db, int code);

}  // namespace telmor::app::sqlite
