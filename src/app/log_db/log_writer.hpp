#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/log_db/error_sink.hpp"
#include "app/log_db/log_row.hpp"
#include "app/sqlite/connection.hpp"
#include "app/sqlite/statement.hpp"
#include "base/runtime/channel.hpp"

namespace telmor::app {

struct LogWriterOptions {
    size_t queue_capacity = 4096;
    // A batch is written when it holds this many rows, or when the queue stays quiet for
    // `idle_flush`, and once more when the queue closes.
    size_t batch_rows = 64;
    std::chrono::milliseconds idle_flush{500};
    // How often rows the full queue refused are reported.
    std::chrono::seconds drop_report_interval{60};
    // How often a layer whose database folder does not exist yet looks for it.
    std::chrono::milliseconds folder_poll{250};
    ErrorSink errors = print_to_stderr;
};

// What the emitting threads share with the writer.
struct LogQueue {
    explicit LogQueue(size_t capacity) : rows(capacity) {}
    rt::Channel<LogRow> rows;
    // Rows the full (or closed) queue refused since the last report.
    std::atomic<std::uint64_t> dropped{0};
};

// The writer thread's side: owns the connection and writes rows in batches, one transaction
// per batch.
class LogWriter {
  public:
    LogWriter(sqlite::Connection connection, LogQueue& queue, LogWriterOptions options);
    // Runs until the queue is closed and drained, then writes what is left.
    void run();

    // Writes and empties `batch`. Rows that fail are reported and skipped.
    void flush_batch(std::vector<LogRow>& batch);

  private:
    void report_drops(std::vector<LogRow>& batch);

    sqlite::Connection connection_;
    LogQueue& queue_;
    LogWriterOptions options_;
    std::optional<sqlite::Statement> insert_;  // prepared on first use, kept for later batches
    std::chrono::steady_clock::time_point last_drop_report_;
};

}  // namespace telmor::app
