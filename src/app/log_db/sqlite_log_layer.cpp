/*
 * Offers each event as a row to a bounded queue and runs a writer thread that stores those rows.
 * The queue and the flags that coordinate the two sides live in Shared, which both the layer and
 * the writer thread hold. open() opens the database on the calling thread before it starts the
 * writer. open_when_folder_exists() can instead start a thread that waits for the folder and then
 * opens the database. shutdown() closes the queue, wakes any folder wait and waits for the
 * writer's finished flag, then joins or detaches the thread.
 */
#include "app/log_db/sqlite_log_layer.hpp"

#include <filesystem>
#include <system_error>

#include "app/log_db/log_database.hpp"

namespace telmor::app {

// Held through shared_ptr by the layer and by the thread, so a detached writer can still use the
// queue and flags after the layer is gone.
struct SqliteLogLayer::Shared {
    explicit Shared(size_t capacity) : queue(capacity) {}
    LogQueue queue;
    std::mutex mutex;
    std::condition_variable finished_cv;
    bool finished = false;
    std::condition_variable closing_cv;
    bool closing = false;
};

namespace {

// The error_code overload makes a folder that cannot be checked count as missing, and nothing is
// thrown.
bool is_folder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

}  // namespace

std::shared_ptr<SqliteLogLayer> SqliteLogLayer::open_when_folder_exists(const std::string& path,
                                                                        LogWriterOptions options) {
    const auto folder = std::filesystem::path(path).parent_path();
    // With the folder present this is plain open(), so a failed open gives nullptr here too.
    if (is_folder(folder))
        return open(path, std::move(options));
    // The queue exists before the folder does, so on_event can hold rows while the thread waits.
    auto shared = std::make_shared<Shared>(options.queue_capacity);
    std::thread writer([shared, path, folder, options = std::move(options)]() mutable {
        bool found = is_folder(folder);
        {
            std::unique_lock lock(shared->mutex);
            // closing_cv lets shutdown cut a poll short. The mutex is released around is_folder,
            // so the filesystem check does not block shutdown. With folder_poll at 250 ms, the
            // folder is checked about four times a second.
            while (!found && !shared->closing) {
                shared->closing_cv.wait_for(lock, options.folder_poll);
                lock.unlock();
                found = is_folder(folder);
                lock.lock();
            }
        }
        // Rows held until the folder came are written now; without it they are dropped.
        if (found) {
            // A failed open is reported through errors. The thread then ends without writing the
            // rows that were queued.
            if (auto connection = open_log_database(path, options.errors)) {
                LogWriter(std::move(*connection), shared->queue, std::move(options)).run();
            }
        }
        // Set on every path, including a missing folder or a failed open, so the wait in shutdown
        // can end.
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->finished_cv.notify_all();
    });
    return std::shared_ptr<SqliteLogLayer>(
        new SqliteLogLayer(std::move(shared), std::move(writer)));
}

std::shared_ptr<SqliteLogLayer> SqliteLogLayer::open(const std::string& path,
                                                     LogWriterOptions options) {
    // The database is opened before any thread exists, so a failure is returned to the caller as
    // nullptr.
    auto connection = open_log_database(path, options.errors);
    if (!connection)
        return nullptr;
    auto shared = std::make_shared<Shared>(options.queue_capacity);
    std::thread writer([shared, writer = LogWriter(std::move(*connection), shared->queue,
                                                   std::move(options))]() mutable {
        writer.run();
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->finished_cv.notify_all();
    });
    return std::shared_ptr<SqliteLogLayer>(
        new SqliteLogLayer(std::move(shared), std::move(writer)));
}

SqliteLogLayer::SqliteLogLayer(std::shared_ptr<Shared> shared, std::thread writer)
    : shared_(std::move(shared)), writer_(std::move(writer)) {}

SqliteLogLayer::~SqliteLogLayer() {
    shutdown(default_shutdown_limit);
}

void SqliteLogLayer::on_event(const log::Event& event) {
    LogRow row = row_from_event(event);
    // try_send never blocks the emitting thread; a refused row only raises the counter.
    if (!shared_->queue.rows.try_send(row))
        shared_->queue.dropped.fetch_add(1, std::memory_order_relaxed);
}

bool SqliteLogLayer::shutdown(std::chrono::milliseconds limit) {
    // Closing the channel first lets run() drain what is left and return.
    shared_->queue.rows.close();
    bool finished;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->closing = true;
        shared_->closing_cv.notify_all();
        // The predicate returns at once when finished is already set, as on a second call.
        finished = shared_->finished_cv.wait_for(lock, limit, [&] { return shared_->finished; });
    }
    // Serialises the joinable, join and detach calls between concurrent shutdowns.
    std::lock_guard lock(thread_mutex_);
    if (writer_.joinable()) {
        // A writer stuck on a locked database keeps its own share of the state and ends later.
        if (finished) {
            writer_.join();
        } else {
            writer_.detach();
        }
    }
    return finished;
}

}  // namespace telmor::app
