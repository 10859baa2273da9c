// Reading the client's own events from its log database beside a busy writer.
#include "components/context_panel/client_log/client_log_reader.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/log_db/log_database.hpp"
#include "app/sqlite/statement.hpp"
#include "support/temp_dir.hpp"

namespace telmor::components {
namespace {

class ClientLogReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writer = app::open_log_database(path.string(), [](const std::string& e) { FAIL() << e; });
        ASSERT_TRUE(writer);
    }
    void insert(const std::string& timestamp, const std::string& source, const std::string& message,
                std::optional<std::string> fields = std::nullopt) {
        app::sqlite::Statement s(
            *writer,
            "INSERT INTO logs (timestamp, source, level, target, message, fields) "
            "VALUES (?1, ?2, 'WARN', 'telmor::x', ?3, ?4)");
        s.bind(1, timestamp);
        s.bind(2, source);
        s.bind(3, message);
        s.bind(4, fields);
        s.step();
    }
    std::vector<std::string> messages(const std::vector<Json>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.value("message", ""));
        return out;
    }

    test::TempDir dir;
    std::filesystem::path path = std::filesystem::path(dir.path()) / "telmor.db";
    std::optional<app::sqlite::Connection> writer;
};

TEST_F(ClientLogReaderTest, ReadsTheNewestClientEventsFirst) {
    insert("2026-01-01T00:00:01.000Z", "desktop", "one", R"({"count":1})");
    insert("2026-01-01T00:00:02.000Z", "telmor", "not the client's");
    insert("2026-01-01T00:00:03.000Z", "desktop", "two", "not json");
    insert("2026-01-01T00:00:04.000Z", "desktop", "three");
    auto entries = read_client_log_entries(path, 2);
    EXPECT_EQ(messages(entries), (std::vector<std::string>{"three", "two"}));
    EXPECT_EQ(entries[0], Json::parse(R"({"level":"WARN","message":"three","source":"desktop",
        "target":"telmor::x","timestamp":"2026-01-01T00:00:04.000Z"})"));
    EXPECT_FALSE(entries[1].contains("fields"));  // unreadable fields are left out
    EXPECT_EQ(read_client_log_entries(path, 50)[2]["fields"], Json::parse(R"({"count":1})"));
    EXPECT_TRUE(read_client_log_entries(std::filesystem::path(dir.path()) / "none.db", 50).empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "none.db"));
}

TEST_F(ClientLogReaderTest, ReadsBesideAnOpenWriteAndLeavesNoLockBehind) {
    insert("2026-01-01T00:00:01.000Z", "desktop", "committed");
    // The writer thread is in the middle of a batch: its transaction is open.
    writer->set_busy_timeout(0);
    writer->execute("BEGIN IMMEDIATE");
    insert("2026-01-01T00:00:02.000Z", "desktop", "not yet committed");
    EXPECT_EQ(messages(read_client_log_entries(path, 50)), std::vector<std::string>{"committed"});
    writer->execute("COMMIT");
    EXPECT_EQ(messages(read_client_log_entries(path, 50)),
              (std::vector<std::string>{"not yet committed", "committed"}));
    // Nothing of the reader holds the database: the writer can fold the whole log back into the
    // file at once, which any open read would prevent.
    int log_frames = -1;
    int checkpointed = -1;
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(writer->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                        &log_frames, &checkpointed),
              SQLITE_OK)
        << writer->last_error();
    // The writer can also take the database exclusively, without waiting.
    writer->execute("BEGIN EXCLUSIVE");
    writer->execute("COMMIT");
}

}  // namespace
}  // namespace telmor::components
