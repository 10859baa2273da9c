#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/log_db/error_sink.hpp"
#include "app/sqlite/connection.hpp"

namespace telmor::app {

// $HOME/.telmor/telmor.db; nothing when HOME is unset or not valid UTF-8. The directory is not
// created here: the agent makes it, and the log layer waits for it.
std::optional<std::filesystem::path> log_db_path();

// Creates the database file readable by its owner only, and makes one from an earlier run (and
// its side files) so: it holds the user's paths, sessions and errors. SQLite gives the -wal and
// -shm files it creates the database file's mode. Nothing happens when the directory is missing.
void make_log_db_private(const std::string& path);

// Read-write, created when missing, URI names accepted, without SQLite's own mutex (each
// connection is used by one thread at a time).
int log_db_open_flags();

// Opens the database, sets its pragmas and makes sure the table and its indexes exist.
// Reports a failure through `errors` and yields nothing.
std::optional<sqlite::Connection> open_log_database(const std::string& path,
                                                    const ErrorSink& errors);

}  // namespace telmor::app
