#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/sqlite/connection.hpp"

struct sqlite3_stmt;

namespace telmor::app::sqlite {

// A prepared statement of one connection; it must not outlive it.
class Statement {
  public:
    // Throws Error when the text does not prepare.
    Statement(const Connection& connection, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1. Texts are copied. Throws Error.
    void bind(int index, std::string_view text);
    void bind(int index, const std::string& text) { bind(index, std::string_view(text)); }
    void bind(int index, const std::optional<std::string>& text);
    void bind(int index, std::int64_t value);
    void bind_null(int index);

    // Runs one step: true when a row is ready to read, false when done. Throws Error.
    bool step();
    // Makes the statement ready to run again, with every parameter cleared.
    void reset() noexcept;

    std::optional<std::string> column_text(int index) const;
    std::int64_t column_int(int index) const;

    sqlite3_stmt* handle() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace telmor::app::sqlite
