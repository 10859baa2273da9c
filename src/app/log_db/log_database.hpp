#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/log_db/error_sink.hpp"
#include "app/sqlite/connection.hpp"

namespace telmor::app {

// $HOME/.telmor/telmor.db; nothing when HOME is unset or not valid UTF-8. The directory is not
// created here: without it there is no log database.
std::optional<std::filesystem::path> log_db_path();

// Read-write, created when missing, URI names accepted, without SQLite's own mutex (each
// connection is used by one thread at a time).
int log_db_open_flags();

// Opens the database, sets its pragmas and makes sure the table and its indexes exist.
// Reports a failure through `errors` and yields nothing.
std::optional<sqlite::Connection> open_log_database(const std::string& path,
                                                    const ErrorSink& errors);

}  // namespace telmor::app
