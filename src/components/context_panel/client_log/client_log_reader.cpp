#include "components/context_panel/client_log/client_log_reader.hpp"

#include <sqlite3.h>

#include "app/log_db/log_database.hpp"
#include "app/sqlite/connection.hpp"
#include "app/sqlite/statement.hpp"
#include "base/runtime/blocking.hpp"

namespace telmor::components {
namespace {

// A reader of a WAL database waits only while the file is being recovered or checkpointed
// exclusively; it never waits on the writer's transactions.
constexpr int reader_busy_timeout_ms = 1000;

constexpr const char* newest_client_events =
    "SELECT timestamp, source, level, target, message, fields FROM logs "
    "WHERE source = 'desktop' ORDER BY id DESC LIMIT ?1";

Json entry_from_row(const app::sqlite::Statement& row) {
    Json entry = Json::object();
    entry["timestamp"] = row.column_text(0).value_or("");
    entry["source"] = row.column_text(1).value_or("");
    entry["level"] = row.column_text(2).value_or("INFO");
    if (auto target = row.column_text(3))
        entry["target"] = *target;
    entry["message"] = row.column_text(4).value_or("");
    if (auto fields = row.column_text(5)) {
        auto parsed = Json::parse(*fields, nullptr, false);
        if (!parsed.is_discarded())
            entry["fields"] = std::move(parsed);
    }
    return entry;
}

}  // namespace

std::vector<Json> read_client_log_entries(const std::filesystem::path& database,
                                          std::size_t limit) {
    std::vector<Json> entries;
    std::error_code ec;
    if (!std::filesystem::exists(database, ec))
        return entries;
    try {
        app::sqlite::Connection connection(database.string(),
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        connection.set_busy_timeout(reader_busy_timeout_ms);
        app::sqlite::Statement query(connection, newest_client_events);
        query.bind(1, static_cast<std::int64_t>(limit));
        while (query.step())
            entries.push_back(entry_from_row(query));
    } catch (const app::sqlite::Error&) {
        // A database that cannot be read (locked past the wait, no table yet) shows no entries
        // this time; the next refresh tries again.
        entries.clear();
    }
    return entries;
}

ClientLogReader default_client_log_reader() {
    return [](std::size_t limit) -> std::vector<Json> {
        auto path = app::log_db_path();
        if (!path)
            return {};
        return read_client_log_entries(*path, limit);
    };
}

rt::Task<std::vector<Json>> read_client_logs(ClientLogReader reader, std::size_t limit) {
    auto read = [reader = std::move(reader), limit] { return reader(limit); };
    co_return co_await rt::run_blocking(std::move(read));
}

}  // namespace telmor::components
