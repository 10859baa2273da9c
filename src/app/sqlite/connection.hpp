#pragma once

#include <string>

#include "app/sqlite/error.hpp"

namespace telmor::app::sqlite {

// One open database connection. Not shareable between threads at the same time: the owner
// serialises its use.
class Connection {
  public:
    // Throws Error when the file cannot be opened with `flags` (SQLITE_OPEN_*).
    Connection(const std::string& path, int flags);
    ~Connection();
    Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one or more statements that return no rows of interest. Throws Error.
    void execute(const std::string& sql);
    // The same, reporting failure as a result code instead.
    int try_execute(const std::string& sql) noexcept;
    // Waits up to `milliseconds` for a locked database instead of failing at once.
    void set_busy_timeout(int milliseconds) noexcept;

    std::string last_error() const;
    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace telmor::app::sqlite
