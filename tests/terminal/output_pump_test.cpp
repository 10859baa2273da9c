/*
 * Tests pump_output, which reads from a descriptor and hands what it reads to a callback until the
 * data reaches end of file, a byte arrives on the wake descriptor, or the callback refuses a
 * chunk, and which reports the cause as a PumpEnd. Pipe supplies both descriptors. PumpThread runs
 * the pump on a thread of its own through std::async, records that thread's handle so it can be
 * signalled, and keeps the chunks the callback accepted. Each test writes to or closes the pipes
 * from the main thread, then waits up to ten seconds for the result.
 */
#include "platform/pty/output_pump.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"

using namespace telmor::platform;
using telmor::UniqueFd;

namespace {

// Both ends are owned by UniqueFd, so resetting write_end closes it and the reading side then sees
// end of file.
struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read_end.reset(fds[0]);
        write_end.reset(fds[1]);
    }
    void write(const std::string& bytes) const {
        // A short write fails here too; being an ASSERT inside a void helper, it returns only from
        // this function and not from the test.
        ASSERT_EQ(::write(write_end.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
};

// Runs pump_output on its own thread, collecting the chunks it delivers.
struct PumpThread {
    std::vector<std::string> chunks;
    std::future<PumpEnd> end;
    pthread_t thread{};
    std::atomic<bool> started{false};

    // The callback accepts refuse_after chunks and returns false from then on: SIZE_MAX never
    // refuses, 0 refuses the very first chunk.
    PumpThread(int fd, int wake_fd, size_t refuse_after = SIZE_MAX) {
        end = std::async(std::launch::async, [this, fd, wake_fd, refuse_after] {
            // Stored before started is set, so once the constructor returns the handle is ready
            // for pthread_kill.
            thread = ::pthread_self();
            started = true;
            return pump_output(fd, wake_fd, [this, refuse_after](std::string chunk) {
                if (chunks.size() >= refuse_after)
                    return false;
                chunks.push_back(std::move(chunk));
                return true;
            });
        });
        // Spins until the pump thread is running, so tests that signal it never use an unset
        // handle.
        while (!started)
            std::this_thread::yield();
    }
    PumpEnd wait() {
        // A timeout records a failure, but get() still blocks until the pump returns.
        EXPECT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return end.get();
    }
    std::string joined() const {
        std::string all;
        for (const auto& c : chunks)
            all += c;
        return all;
    }
};

TEST(OutputPump, DeliversEveryByteInOrderInBoundedChunksUntilEndOfFile) {
    Pipe data, wake;
    std::string payload;
    // 20000 bytes cycling through a to z, so a dropped, repeated or reordered chunk changes the
    // joined text.
    for (int i = 0; i < 20000; ++i)
        payload += static_cast<char>('a' + i % 26);

    PumpThread pump(data.read_end.get(), wake.read_end.get());
    data.write(payload);
    // Closing the only writer is what lets the pump see end of file after draining the payload.
    data.write_end.reset();

    EXPECT_EQ(pump.wait(), PumpEnd::EndOfOutput);
    EXPECT_EQ(pump.joined(), payload);
    for (const auto& chunk : pump.chunks) {
        EXPECT_GE(chunk.size(), 1u);
        EXPECT_LE(chunk.size(), pty_chunk_size);
    }
}

TEST(OutputPump, WakeStopsAndRefusedChunkEnds) {
    {
        Pipe data, wake;
        PumpThread pump(data.read_end.get(), wake.read_end.get());
        // A single byte on the wake pipe, with no data ever written, ends the pump as Stopped.
        wake.write("x");
        EXPECT_EQ(pump.wait(), PumpEnd::Stopped);
    }
    {
        Pipe data, wake;
        PumpThread pump(data.read_end.get(), wake.read_end.get(), 0);
        data.write("refused");
        EXPECT_EQ(pump.wait(), PumpEnd::ReceiverGone);
        EXPECT_TRUE(pump.chunks.empty());
    }
}

// Atomic because the handler runs on the pump thread while the main thread reads the count.
std::atomic<int> interrupts{0};
void count_interrupt(int) {
    interrupts.fetch_add(1);
}

TEST(OutputPump, InterruptedWaitIsRetried) {
    struct sigaction action {
    }, old{};
    action.sa_handler = count_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked poll or read returns EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

    Pipe data, wake;
    PumpThread pump(data.read_end.get(), wake.read_end.get());
    interrupts = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Keeps signalling the pump thread until the handler has run three times, so its blocked wait
    // is interrupted repeatedly; the deadline stops the loop after ten seconds.
    while (interrupts.load() < 3 && std::chrono::steady_clock::now() < deadline) {
        ::pthread_kill(pump.thread, SIGUSR1);
        std::this_thread::yield();
    }
    ASSERT_GE(interrupts.load(), 3);
    // Data arriving only after the signals shows the pump went back to waiting instead of ending.
    data.write("after the signals");
    data.write_end.reset();

    EXPECT_EQ(pump.wait(), PumpEnd::EndOfOutput);
    EXPECT_EQ(pump.joined(), "after the signals");
    ::sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
