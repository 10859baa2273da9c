#include "app/log_db/log_database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/home_dir.hpp"

namespace telmor::app {
namespace {

constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    timestamp TEXT NOT NULL,
    source TEXT NOT NULL,
    level TEXT NOT NULL DEFAULT 'info',
    target TEXT,
    message TEXT NOT NULL,
    correlation_id TEXT,
    session_id TEXT,
    service_name TEXT,
    fields TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%f', 'now'))
);
CREATE INDEX IF NOT EXISTS idx_logs_timestamp ON logs(timestamp);
CREATE INDEX IF NOT EXISTS idx_logs_source ON logs(source);
CREATE INDEX IF NOT EXISTS idx_logs_level ON logs(level);
CREATE INDEX IF NOT EXISTS idx_logs_source_timestamp ON logs(source, timestamp);
)sql";

}  // namespace

void print_to_stderr(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::optional<std::filesystem::path> log_db_path() {
    auto home = home_dir();
    if (!home)
        return std::nullopt;
    return std::filesystem::path(*home) / ".telmor" / "telmor.db";
}

void make_log_db_private(const std::string& path) {
    // Created here only when missing, so no descriptor of a database this process already has
    // open is closed (that would drop SQLite's locks on it); an existing one is changed by name.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        // Else no directory (yet), or another process made it first: the open that follows
        // reports the first, the chmod below covers the second.
    }
    ::chmod(path.c_str(), 0600);
    for (const char* side : {"-wal", "-shm", "-journal"})
        ::chmod((path + side).c_str(), 0600);
}

int log_db_open_flags() {
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
}

std::optional<sqlite::Connection> open_log_database(const std::string& path,
                                                    const ErrorSink& errors) {
    make_log_db_private(path);
    std::optional<sqlite::Connection> connection;
    try {
        connection.emplace(path, log_db_open_flags());
    } catch (const sqlite::Error& e) {
        errors("[desktop-log] Failed to open " + path + ": " + e.what() + "\n");
        return std::nullopt;
    }
    // A pragma that fails leaves SQLite's default in place; logging works either way. The busy
    // time-out comes first: the switch to WAL needs the database to itself, and another process
    // reading it then (the agent) would otherwise leave it in rollback mode for good.
    connection->try_execute("PRAGMA busy_timeout = 5000");
    connection->try_execute("PRAGMA journal_mode = WAL");
    connection->try_execute("PRAGMA synchronous = NORMAL");
    try {
        connection->execute(schema);
    } catch (const sqlite::Error& e) {
        errors(std::string("[desktop-log] Failed to ensure logs table: ") + e.what() + "\n");
        return std::nullopt;
    }
    return connection;
}

}  // namespace telmor::app
