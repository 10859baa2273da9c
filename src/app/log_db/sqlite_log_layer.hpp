#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/log_db/log_writer.hpp"
#include "base/log/logger.hpp"

namespace telmor::app {

// Turns every event that passes the filter into a row of the log database. Emitting threads
// only offer the row to a bounded queue and never wait: when it is full the row is dropped and
// counted. A writer thread of its own writes the rows in batches.
class SqliteLogLayer : public log::Layer {
  public:
    // Nothing when the database cannot be opened or prepared (reported through options.errors).
    static std::shared_ptr<SqliteLogLayer> open(const std::string& path,
                                                LogWriterOptions options = {});

    // As open(), except that a missing folder of the database is waited for (on a first run the
    // agent makes it): rows are held in the bounded queue meanwhile (those beyond it are dropped
    // and counted) and written once the folder exists and the database opens. Nothing when the
    // folder exists and the database cannot be opened or prepared.
    static std::shared_ptr<SqliteLogLayer> open_when_folder_exists(const std::string& path,
                                                                   LogWriterOptions options = {});

    ~SqliteLogLayer() override;
    SqliteLogLayer(const SqliteLogLayer&) = delete;
    SqliteLogLayer& operator=(const SqliteLogLayer&) = delete;

    void on_event(const log::Event& event) override;

    // Closes the queue and waits up to `limit` for the writer to write what it holds and end.
    // True when it did; otherwise the writer is left to finish on its own. Later events are
    // dropped. Safe to call more than once and from any thread.
    bool shutdown(std::chrono::milliseconds limit);

    static constexpr std::chrono::milliseconds default_shutdown_limit{2000};

  private:
    struct Shared;
    SqliteLogLayer(std::shared_ptr<Shared> shared, std::thread writer);

    std::shared_ptr<Shared> shared_;
    std::mutex thread_mutex_;
    std::thread writer_;
};

}  // namespace telmor::app
