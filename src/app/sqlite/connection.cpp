/*
 * Owns a raw SQLite handle and is move-only: the constructor opens the handle, the destructor and
 * move assignment close it, and a moved-from Connection holds null. Failures become Error through
 * check, which takes the message from the handle when there is one.
 */
#include "app/sqlite/connection.hpp"

#include <sqlite3.h>

namespace telmor::app::sqlite {

void check(sqlite3* db, int code) {
    // ROW and DONE count as success so that step results can pass through the same check.
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return;
    throw Error(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

Connection::Connection(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still hand out a handle that carries the message; it must be closed.
        Error error(rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw error;
    }
    db_ = db;
}

Connection::~Connection() {
    sqlite3_close_v2(db_);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The current handle is closed before the other one is taken, and other is left null so
        // its destructor does not close it a second time.
        sqlite3_close_v2(db_);
        db_ = other.db_;
        other.db_ = nullptr;
    }
    return *this;
}

void Connection::execute(const std::string& sql) {
    check(db_, try_execute(sql));
}

int Connection::try_execute(const std::string& sql) noexcept {
    // There is no callback and no error buffer: any rows are discarded, and the message stays on
    // the handle for last_error.
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

void Connection::set_busy_timeout(int milliseconds) noexcept {
    sqlite3_busy_timeout(db_, milliseconds);
}

std::string Connection::last_error() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : "no connection";
}

}  // namespace telmor::app::sqlite
