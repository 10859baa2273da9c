/*
 * The writer thread's side of the log queue: run() takes rows from the LogQueue channel, gathers
 * them into a batch and hands full or idle batches to flush_batch, which writes each batch in one
 * transaction through one prepared insert kept for later batches. report_drops runs after every
 * pass of the loop. It reads and resets the drop counter that emitting threads raise, and at most
 * once per drop_report_interval it reports the count to the error sink and also stores it as a
 * WARN row.
 */
#include "app/log_db/log_writer.hpp"

#include <fmt/format.h>

#include "app/sqlite/transaction.hpp"

namespace telmor::app {
namespace {

// The numbered parameters ?1 to ?9 are the indices bind_row uses, in the order of LogRow's fields.
constexpr const char* insert_sql =
    "INSERT INTO logs (timestamp, source, level, target, message, correlation_id, session_id, "
    "service_name, fields) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// Every parameter is bound again for each row, so no value from the previous row survives the
// statement's reset.
void bind_row(sqlite::Statement& insert, const LogRow& row) {
    insert.bind(1, row.timestamp);
    insert.bind(2, row.source);
    insert.bind(3, row.level);
    insert.bind(4, row.target);
    insert.bind(5, row.message);
    insert.bind(6, row.correlation_id);
    insert.bind(7, row.session_id);
    insert.bind(8, row.service_name);
    insert.bind(9, row.fields);
}

}  // namespace

// The drop timer starts at construction, so the first drop report comes no sooner than
// drop_report_interval after the writer is made.
LogWriter::LogWriter(sqlite::Connection connection, LogQueue& queue, LogWriterOptions options)
    : connection_(std::move(connection)),
      queue_(queue),
      options_(std::move(options)),
      last_drop_report_(std::chrono::steady_clock::now()) {}

void LogWriter::run() {
    std::vector<LogRow> batch;
    batch.reserve(options_.batch_rows);
    while (true) {
        bool timed_out = false;
        // Waits up to idle_flush for the first row; timed_out tells an empty wait apart from a
        // closed queue.
        auto row = queue_.rows.blocking_receive_for(options_.idle_flush, timed_out);
        if (row) {
            batch.push_back(std::move(*row));
            // Takes what is already queued without waiting, up to the batch size.
            while (batch.size() < options_.batch_rows) {
                auto more = queue_.rows.try_receive();
                if (!more)
                    break;
                batch.push_back(std::move(*more));
            }
            // A partial batch is kept: with batch_rows 64 and one row every 400 ms, the 500 ms
            // idle wait never runs out, so rows are written only when 64 have gathered.
            if (batch.size() >= options_.batch_rows)
                flush_batch(batch);
        } else if (timed_out) {
            flush_batch(batch);
        } else {
            break;  // closed and drained
        }
        report_drops(batch);
    }
    // The queue is closed and empty; whatever the batch still holds is written.
    flush_batch(batch);
}

// Runs after every pass, but it does its work at most once per interval.
void LogWriter::report_drops(std::vector<LogRow>& batch) {
    auto now = std::chrono::steady_clock::now();
    if (now - last_drop_report_ < options_.drop_report_interval)
        return;
    last_drop_report_ = now;
    // exchange reads and zeroes the counter in one step, so drops counted meanwhile go to the next
    // report.
    const std::uint64_t dropped = queue_.dropped.exchange(0);
    if (dropped == 0)
        return;
    // The interval is reported, not the time actually passed since the last report.
    const auto seconds = options_.drop_report_interval.count();
    options_.errors(
        fmt::format("[desktop-log] WARNING: {} log events dropped (channel full) in last {}s\n",
                    dropped, seconds));
    LogRow row;
    row.timestamp = format_log_timestamp(std::chrono::system_clock::now());
    row.source = log_source;
    row.level = "WARN";
    row.target = "desktop::log_layer";
    row.message =
        fmt::format("{} log events dropped (channel backpressure) in last {}s", dropped, seconds);
    // Appended to the pending batch, so the rows waiting ahead of it are written with it in one
    // flush.
    batch.push_back(std::move(row));
    flush_batch(batch);
}

// Once past the empty check, every path clears the batch, so rows that failed are not tried again.
void LogWriter::flush_batch(std::vector<LogRow>& batch) {
    if (batch.empty())
        return;
    std::optional<sqlite::Transaction> transaction;
    try {
        transaction.emplace(connection_);
    } catch (const sqlite::Error& e) {
        options_.errors(fmt::format("[desktop-log] Failed to begin transaction: {}\n", e.what()));
        batch.clear();
        return;
    }
    // Prepared inside the first transaction and reused. A failed prepare is tried again on the
    // next flush.
    if (!insert_) {
        try {
            insert_.emplace(connection_, insert_sql);
        } catch (const sqlite::Error& e) {
            options_.errors(
                fmt::format("[desktop-log] Failed to prepare statement: {}\n", e.what()));
            batch.clear();
            return;  // the transaction rolls back
        }
    }
    for (const auto& row : batch) {
        try {
            bind_row(*insert_, row);
            insert_->step();
        } catch (const sqlite::Error& e) {
            options_.errors(fmt::format("[desktop-log] Insert failed: {}\n", e.what()));
        }
        // Reset after every row, including failed ones, so the statement can be stepped for the
        // next row.
        insert_->reset();
    }
    try {
        transaction->commit();
    } catch (const sqlite::Error& e) {
        options_.errors(fmt::format("[desktop-log] Commit failed: {}\n", e.what()));
    }
    batch.clear();
}

}  // namespace telmor::app
