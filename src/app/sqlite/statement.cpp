/*
 * Owns one prepared statement and is move-only like Connection: values are bound by 1-based index,
 * step walks the rows, columns are read, and reset readies a rerun. Each failing call goes through
 * check with the statement's own connection from sqlite3_db_handle, so the Error carries that
 * connection's message.
 */
#include "app/sqlite/statement.hpp"

#include <sqlite3.h>

namespace telmor::app::sqlite {

Statement::Statement(const Connection& connection, std::string_view sql) {
    // The explicit byte length lets sql be a view that is not NUL-terminated.
    check(connection.handle(), sqlite3_prepare_v2(connection.handle(), sql.data(),
                                                  static_cast<int>(sql.size()), &stmt_, nullptr));
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the text may go away once bind returns.
    check(sqlite3_db_handle(stmt_),
          sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
}

void Statement::bind(int index, const std::optional<std::string>& text) {
    if (text) {
        bind(index, std::string_view(*text));
    } else {
        bind_null(index);
    }
}

void Statement::bind(int index, std::int64_t value) {
    check(sqlite3_db_handle(stmt_), sqlite3_bind_int64(stmt_, index, value));
}

void Statement::bind_null(int index) {
    check(sqlite3_db_handle(stmt_), sqlite3_bind_null(stmt_, index));
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // check throws for every code but SQLITE_OK, so false is returned here only in that case.
    check(sqlite3_db_handle(stmt_), rc);
    return false;
}

void Statement::reset() noexcept {
    sqlite3_reset(stmt_);
    // Clearing the bindings keeps a value from one run from reaching the next.
    sqlite3_clear_bindings(stmt_);
}

std::optional<std::string> Statement::column_text(int index) const {
    const auto* text = sqlite3_column_text(stmt_, index);
    // SQL NULL gives a null pointer, which becomes nullopt; the byte count is asked for after the
    // text, so it measures that same text.
    if (text == nullptr)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::int64_t Statement::column_int(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

}  // namespace telmor::app::sqlite
