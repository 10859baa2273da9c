#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/json.hpp"
#include "base/runtime/task.hpp"

// The client's own diagnostic events, read from its log database beside the writer thread.
namespace telmor::components {

// The newest `limit` events of the client ("desktop") as log entries (timestamp, source, level,
// target, message, fields), newest first. Blocks: call it off the UI thread. Opens the file read
// only (never creates it) and keeps no connection, so it holds no lock once it returns; a missing
// or unreadable database gives no entries.
std::vector<Json> read_client_log_entries(const std::filesystem::path& database, std::size_t limit);

// How the log view reads them; the blocking pool's default is replaced in tests.
using ClientLogReader = std::function<std::vector<Json>(std::size_t limit)>;

// Reads the database at log_db_path(), nothing when there is none.
ClientLogReader default_client_log_reader();

// Runs `reader` on the blocking pool and resumes on the caller's executor.
rt::Task<std::vector<Json>> read_client_logs(ClientLogReader reader, std::size_t limit);

}  // namespace telmor::components
