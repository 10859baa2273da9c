/*
 * Tests the SQLite log sink. SqliteLogLayer::open (or open_when_folder_exists) prepares the logs
 * table, on_event hands each event to a bounded queue, a writer writes them in batches, and
 * shutdown drains the queue within a time limit. Problems go as lines to the errors sink in
 * LogWriterOptions, which the fixture captures in reports, and dropped events are also counted and
 * written back as WARN rows. Checks read the file through query and count_rows, apart from the
 * layer, and eventually polls for writes that happen on the writer's own schedule.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "app/log_db/log_database.hpp"
#include "app/log_db/sqlite_log_layer.hpp"
#include "support/temp_dir.hpp"
#include "test_support.hpp"

namespace telmor::app {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using testing_support::count_rows;
using testing_support::query;

// Builds an Info event with target telmor::test and the current time; the tests vary only the
// message and fields.
log::Event event(std::string message, std::vector<log::Field> fields = {}) {
    return log::Event{log::Level::Info,
                      "telmor::test",
                      std::move(message),
                      std::move(fields),
                      std::chrono::system_clock::now(),
                      {},
                      0};
}

class LogDatabase : public testing::Test {
  protected:
    // Each layer reports into the fixture's sink, so tests can compare the exact lines it printed.
    std::shared_ptr<SqliteLogLayer> open_layer(LogWriterOptions options = {}) {
        options.errors = reports.sink();
        return SqliteLogLayer::open(db, std::move(options));
    }
    bool has_report(const std::string& line) const {
        for (const auto& l : reports.lines()) {
            if (l == line)
                return true;
        }
        return false;
    }

    test::TempDir dir;
    // Declared after dir, so the temporary folder exists by the time this path is built from it.
    std::string db = (std::filesystem::path(dir.path()) / "telmor.db").string();
    testing_support::Reports reports;
};

TEST_F(LogDatabase, CreatesTheTableAndIndexes) {
    ASSERT_TRUE(open_layer());
    auto columns =
        query(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('logs')");
    std::vector<std::string> described;
    // A NULL default shows as -, so each line reads name, type, not-null flag, default and
    // primary-key position.
    for (auto& c : columns) {
        described.push_back(*c["name"] + " " + *c["type"] + " " + *c["notnull"] + " " +
                            c["dflt_value"].value_or("-") + " " + *c["pk"]);
    }
    EXPECT_EQ(described, (std::vector<std::string>{
                             "id INTEGER 0 - 1",
                             "timestamp TEXT 1 - 0",
                             "source TEXT 1 - 0",
                             "level TEXT 1 'info' 0",
                             "target TEXT 0 - 0",
                             "message TEXT 1 - 0",
                             "correlation_id TEXT 0 - 0",
                             "session_id TEXT 0 - 0",
                             "service_name TEXT 0 - 0",
                             "fields TEXT 0 - 0",
                             "created_at TEXT 1 strftime('%Y-%m-%dT%H:%M:%f', 'now') 0",
                         }));
    auto sql = query(db, "SELECT sql FROM sqlite_master WHERE name = 'logs'").at(0)["sql"];
    EXPECT_NE(sql->find("AUTOINCREMENT"), std::string::npos);
    auto indexes =
        query(db, "SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name");
    std::vector<std::string> index_sql;
    for (auto& i : indexes)
        index_sql.push_back(*i["sql"]);
    EXPECT_EQ(index_sql, (std::vector<std::string>{
                             "CREATE INDEX idx_logs_level ON logs(level)",
                             "CREATE INDEX idx_logs_source ON logs(source)",
                             "CREATE INDEX idx_logs_source_timestamp ON logs(source, timestamp)",
                             "CREATE INDEX idx_logs_timestamp ON logs(timestamp)",
                         }));
    // journal_mode wal is stored in the file, so a separate connection seeing it shows the layer
    // switched the database over.
    EXPECT_EQ(query(db, "PRAGMA journal_mode").at(0)["journal_mode"], "wal");
    EXPECT_TRUE(reports.lines().empty());
}

TEST_F(LogDatabase, ConnectionPragmas) {
    auto connection = open_log_database(db, reports.sink());
    ASSERT_TRUE(connection);
    sqlite::Statement busy(*connection, "PRAGMA busy_timeout");
    ASSERT_TRUE(busy.step());
    // busy_timeout is in milliseconds, so the connection waits up to five seconds for a lock.
    EXPECT_EQ(busy.column_int(0), 5000);
    sqlite::Statement synchronous(*connection, "PRAGMA synchronous");
    ASSERT_TRUE(synchronous.step());
    EXPECT_EQ(synchronous.column_int(0), 1);  // NORMAL
}

// Another connection reading the database as it is opened (the agent, a first-run check) holds
// the switch to WAL back only until it is done.
TEST_F(LogDatabase, WalModeWaitsForAReaderOfTheDatabase) {
    {
        sqlite::Connection setup(db, log_db_open_flags());
        setup.execute("CREATE TABLE other (x INTEGER); INSERT INTO other VALUES (1)");
    }
    std::promise<void> reading;
    // The reader opens a transaction and steps a statement so it holds the database for 300 ms;
    // the promise makes sure it holds it before open_log_database runs.
    std::thread reader([&] {
        sqlite::Connection connection(db, log_db_open_flags());
        connection.execute("BEGIN");
        sqlite::Statement count(connection, "SELECT count(*) FROM other");
        EXPECT_TRUE(count.step());
        reading.set_value();
        std::this_thread::sleep_for(300ms);
        // The statement is reset before COMMIT so no read is left pending when the transaction
        // ends.
        count.reset();
        connection.execute("COMMIT");
    });
    reading.get_future().wait();
    auto connection = open_log_database(db, reports.sink());
    // Joining only after the open keeps the reader's transaction overlapping with it.
    reader.join();
    ASSERT_TRUE(connection);
    sqlite::Statement mode(*connection, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.column_text(0), std::optional<std::string>("wal"));
}

TEST_F(LogDatabase, ReopeningKeepsRowsAndSchema) {
    auto layer = open_layer();
    ASSERT_TRUE(layer);
    layer->on_event(event("first"));
    ASSERT_TRUE(layer->shutdown(10s));
    auto again = open_layer();
    ASSERT_TRUE(again);
    again->on_event(event("second"));
    ASSERT_TRUE(again->shutdown(10s));
    EXPECT_EQ(count_rows(db), 2);
    EXPECT_TRUE(reports.lines().empty());
}

TEST_F(LogDatabase, OpenFailuresLeaveNoLayer) {
    std::string missing =
        (std::filesystem::path(dir.path()) / "no-such-dir" / "telmor.db").string();
    LogWriterOptions options;
    options.errors = reports.sink();
    EXPECT_FALSE(SqliteLogLayer::open(missing, options));
    // The report names the path and quotes SQLite's own message, ending with a newline.
    EXPECT_TRUE(
        has_report("[desktop-log] Failed to open " + missing + ": unable to open database file\n"));

    // A plain-text file at the database path fails only when the table is ensured, with a report
    // of its own.
    std::ofstream(db)
        << "this is not a database, just text that is long enough to fill a header page";
    EXPECT_FALSE(open_layer());
    EXPECT_TRUE(has_report("[desktop-log] Failed to ensure logs table: file is not a database\n"));
    // One report per failed open, and nothing else.
    EXPECT_EQ(reports.lines().size(), 2u);
}

TEST_F(LogDatabase, WritesEachColumn) {
    auto layer = open_layer();
    ASSERT_TRUE(layer);
    // session_id, service and correlation_id go to their own columns (service under service_name),
    // and only the remaining fields are stored as JSON.
    layer->on_event(
        event("with fields", {log::field("session_id", "abc"), log::field("count", 3),
                              log::field("service", "api"), log::field("correlation_id", "c-9")}));
    layer->on_event(event(""));
    ASSERT_TRUE(layer->shutdown(10s));
    auto rows = query(db, "SELECT * FROM logs ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["source"], "desktop");
    EXPECT_EQ(rows[0]["level"], "INFO");
    EXPECT_EQ(rows[0]["target"], "telmor::test");
    EXPECT_EQ(rows[0]["message"], "with fields");
    EXPECT_EQ(rows[0]["session_id"], "abc");
    EXPECT_EQ(rows[0]["service_name"], "api");
    EXPECT_EQ(rows[0]["correlation_id"], "c-9");
    EXPECT_EQ(rows[0]["fields"], R"({"count":3})");
    // timestamp is written in UTC with milliseconds and a trailing Z, while created_at comes from
    // the column default and has no Z.
    EXPECT_TRUE(std::regex_match(*rows[0]["timestamp"],
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    EXPECT_TRUE(std::regex_match(*rows[0]["created_at"],
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})")));
    // No message: an empty text, not NULL; no fields: NULL.
    EXPECT_EQ(rows[1]["message"], "");
    EXPECT_EQ(rows[1]["fields"], std::nullopt);
    EXPECT_EQ(rows[1]["session_id"], std::nullopt);
}

TEST_F(LogDatabase, BatchOfFullSizeIsWrittenWithoutWaiting) {
    LogWriterOptions options;
    options.idle_flush = std::chrono::hours(1);  // only the batch size can trigger a write
    auto layer = open_layer(options);
    ASSERT_TRUE(layer);
    // Sixty-four events fill one batch, which the writer commits without waiting for the idle
    // flush.
    for (int i = 0; i < 64; ++i)
        layer->on_event(event("row " + std::to_string(i)));
    ASSERT_TRUE(eventually([&] { return count_rows(db) >= 64; }));
    for (int i = 0; i < 10; ++i)
        layer->on_event(event("tail " + std::to_string(i)));
    // The ten stay in the writer's batch: fewer than a batch, and the queue is never idle long
    // enough.
    EXPECT_EQ(count_rows(db), 64);
    // Closing the queue writes them.
    ASSERT_TRUE(layer->shutdown(10s));
    EXPECT_EQ(count_rows(db), 74);
    EXPECT_EQ(*query(db, "SELECT message FROM logs ORDER BY id DESC LIMIT 1").at(0)["message"],
              "tail 9");
}

TEST_F(LogDatabase, QuietQueueWritesAPartialBatch) {
    auto layer = open_layer();
    ASSERT_TRUE(layer);
    layer->on_event(event("alone"));
    // With the default idle flush, a lone row is written once the queue goes quiet.
    EXPECT_TRUE(eventually([&] { return count_rows(db) == 1; }));
}

TEST_F(LogDatabase, AFailingRowDoesNotCostTheOthers) {
    // This first layer is dropped at once; it is opened only so the trigger below has a table to
    // attach to.
    ASSERT_TRUE(open_layer());  // creates the table
    testing_support::query(db,
                           "CREATE TRIGGER reject BEFORE INSERT ON logs WHEN NEW.message = 'bad' "
                           "BEGIN SELECT RAISE(ABORT, 'rejected'); END");
    auto layer = open_layer();
    ASSERT_TRUE(layer);
    // The middle row trips the trigger. The other two must still be committed, and only that one
    // insert is reported.
    for (auto* m : {"ok 1", "bad", "ok 2"})
        layer->on_event(event(m));
    ASSERT_TRUE(layer->shutdown(10s));
    auto rows = query(db, "SELECT message FROM logs ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["message"], "ok 1");
    EXPECT_EQ(rows[1]["message"], "ok 2");
    EXPECT_EQ(reports.lines(), std::vector<std::string>{"[desktop-log] Insert failed: rejected\n"});
}

// Holds the write lock from a connection of the test's own.
class WriteLock {
  public:
    explicit WriteLock(const std::string& db) : connection_(db, 0x00000002) {
        // BEGIN IMMEDIATE takes the write lock at once and holds it until release commits.
        connection_.execute("BEGIN IMMEDIATE");
    }
    void release() { connection_.execute("COMMIT"); }

  private:
    sqlite::Connection connection_;
};

TEST_F(LogDatabase, FullQueueDropsAndReportsTheCount) {
    LogWriterOptions options;
    options.queue_capacity = 8;
    options.drop_report_interval = 0s;  // report at the writer's next turn
    auto layer = open_layer(options);
    ASSERT_TRUE(layer);
    // 112 events: a full batch, a full queue, and 40 more that can only be dropped.
    constexpr int total = 64 + 8 + 40;
    {
        // The writer blocks on its first full batch, so at most 64 + 8 rows find room.
        WriteLock lock(db);
        for (int i = 0; i < total; ++i)
            layer->on_event(event("flood"));
        lock.release();
    }
    // A drop report is itself a row with target desktop::log_layer, so seeing one means the writer
    // got past the lock.
    ASSERT_TRUE(eventually([&] { return count_rows(db, "target = 'desktop::log_layer'") > 0; }));
    ASSERT_TRUE(layer->shutdown(10s));

    // written + reported must equal total, so each dropped event is counted exactly once, whether
    // the count comes in one row or several.
    const long written = count_rows(db, "message = 'flood'");
    EXPECT_LE(written, 64 + 8);
    long reported = 0;
    for (auto& row : query(db, "SELECT * FROM logs WHERE target = 'desktop::log_layer'")) {
        EXPECT_EQ(row["level"], "WARN");
        EXPECT_EQ(row["source"], "desktop");
        EXPECT_EQ(row["fields"], std::nullopt);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            *row["message"], m,
            std::regex(R"((\d+) log events dropped \(channel backpressure\) in last 0s)")))
            << *row["message"];
        reported += std::stol(m[1]);
    }
    EXPECT_EQ(written + reported, total);
    long printed = 0;
    // Each drop report also goes to the sink, worded channel full there but channel backpressure
    // in the table, and the counts must match in total.
    for (const auto& line : reports.lines()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            line, m,
            std::regex(
                R"(\[desktop-log\] WARNING: (\d+) log events dropped \(channel full\) in last 0s\n)")))
            << line;
        printed += std::stol(m[1]);
    }
    EXPECT_EQ(printed, reported);
}

TEST_F(LogDatabase, ShutdownIsBoundedWhenTheDatabaseStaysLocked) {
    auto layer = open_layer();
    ASSERT_TRUE(layer);
    WriteLock lock(db);
    layer->on_event(event("waiting"));
    // The 50 ms limit ends shutdown with false while the writer is still blocked on the lock.
    EXPECT_FALSE(layer->shutdown(50ms));
    lock.release();
    // The writer was left to finish on its own, and still writes the row.
    EXPECT_TRUE(eventually([&] { return count_rows(db) == 1; }));
    // A later shutdown with time to spare reports true.
    EXPECT_TRUE(layer->shutdown(10s));
}

TEST_F(LogDatabase, EventsAfterShutdownAreDroppedQuietly) {
    auto layer = open_layer();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(layer->shutdown(10s));
    layer->on_event(event("late"));
    // Nothing is written for an event that arrives after shutdown.
    EXPECT_EQ(count_rows(db), 0);
}

// Permission bits of a file, or 0 when it cannot be read, so a missing side file fails the 0600
// check.
unsigned mode_of(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// The database and its side files are the owner's alone, whatever the umask; a database an
// earlier run left readable by all is made so too.
TEST_F(LogDatabase, FilesAreReadableByTheOwnerOnly) {
    // Umask 022 would leave new files at 0644, so the 0600 checks show the layer sets the modes
    // itself.
    const mode_t umask_before = ::umask(022);
    for (const bool earlier_run : {false, true}) {
        SCOPED_TRACE(earlier_run ? "left by an earlier run" : "new");
        for (const char* side : {"", "-wal", "-shm"})
            std::filesystem::remove(db + side);
        if (earlier_run) {
            // This pass leaves files behind and loosens them to 0644, so the following open must
            // tighten an existing database.
            ASSERT_TRUE(open_layer()->shutdown(10s));
            for (const char* side : {"", "-wal", "-shm"})
                ::chmod((db + side).c_str(), 0644);
        }
        auto layer = open_layer();
        ASSERT_TRUE(layer);
        layer->on_event(event("private"));
        // Waiting for the row means the layer has written, so the side files are there to check.
        ASSERT_TRUE(eventually([&] { return count_rows(db, "message = 'private'") == 1; }));
        for (const char* side : {"", "-wal", "-shm"})
            EXPECT_EQ(mode_of(db + side), 0600u) << "telmor.db" << side;
        ASSERT_TRUE(layer->shutdown(10s));
    }
    ::umask(umask_before);
}

class FirstRun : public LogDatabase {
  protected:
    std::shared_ptr<SqliteLogLayer> open_waiting(LogWriterOptions options = {}) {
        options.errors = reports.sink();
        // Polling every 5 ms keeps the wait for the folder short.
        options.folder_poll = 5ms;
        return SqliteLogLayer::open_when_folder_exists(later, std::move(options));
    }
    // The rows in the database, -1 while there is none (or no table yet).
    long rows(const std::string& where) const {
        try {
            return std::filesystem::exists(later) ? count_rows(later, where) : -1;
        } catch (const std::exception&) {
            return -1;
        }
    }
    std::filesystem::path folder = std::filesystem::path(dir.path()) / "home" / ".telmor";
    std::string later = (folder / "telmor.db").string();
};

// Rows logged before the folder exists are held and written once it does, in their order.
TEST_F(FirstRun, RowsWaitForTheFolder) {
    auto layer = open_waiting();
    ASSERT_TRUE(layer);
    for (int i = 0; i < 5; ++i)
        layer->on_event(event("early " + std::to_string(i)));
    // open_when_folder_exists does not create the folder; it waits for something else to.
    EXPECT_FALSE(std::filesystem::exists(folder));
    std::filesystem::create_directories(folder);
    // Once the folder appears, the layer opens the database and writes all five held rows.
    ASSERT_TRUE(eventually([&] { return rows("message LIKE 'early %'") == 5; }));
    layer->on_event(event("after"));
    ASSERT_TRUE(layer->shutdown(10s));
    std::vector<std::string> messages;
    for (auto& row : query(later, "SELECT message FROM logs ORDER BY id"))
        messages.push_back(*row["message"]);
    EXPECT_EQ(messages, (std::vector<std::string>{"early 0", "early 1", "early 2", "early 3",
                                                  "early 4", "after"}));
    EXPECT_EQ(mode_of(later), 0600u);
    EXPECT_TRUE(reports.lines().empty());
}

// Held rows are bounded by the queue: the rest are dropped and counted, and the count is
// reported once the database is open.
TEST_F(FirstRun, HeldRowsAreBounded) {
    LogWriterOptions options;
    options.queue_capacity = 8;
    options.drop_report_interval = 0s;
    auto layer = open_waiting(options);
    ASSERT_TRUE(layer);
    for (int i = 0; i < 30; ++i)
        layer->on_event(event("held"));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(eventually([&] { return rows("target = 'desktop::log_layer'") > 0; }));
    ASSERT_TRUE(layer->shutdown(10s));
    // Thirty events against a queue of 8: 8 are held and written, and the other 22 appear in a
    // single drop report.
    EXPECT_EQ(count_rows(later, "message = 'held'"), 8);
    EXPECT_EQ(count_rows(later,
                         "message = '22 log events dropped (channel backpressure) in last "
                         "0s'"),
              1);
}

// A run that ends before the folder exists ends at once and leaves nothing behind.
TEST_F(FirstRun, ShutdownWithoutTheFolder) {
    LogWriterOptions options;
    auto layer = open_waiting(options);
    ASSERT_TRUE(layer);
    layer->on_event(event("lost"));
    // Shutdown succeeds at once even though the held row had nowhere to go, and the folder is
    // still not created.
    EXPECT_TRUE(layer->shutdown(10s));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace telmor::app
