// The shell's input over a pipe whose reader stands in for a shell that is not reading.
#include "platform/pty/pty_input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pty_fixture.hpp"
#include "support/eventually.hpp"

using namespace telmor::platform;
using telmor::UniqueFd;
using telmor::test::eventually;

namespace {

struct StalledReader {
    UniqueFd read_end;
    std::unique_ptr<PtyInput> input;
    size_t capacity = 0;  // what the pipe itself holds

    explicit StalledReader(size_t queue_limit) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        read_end.reset(fds[0]);
        capacity = static_cast<size_t>(::fcntl(fds[1], F_GETPIPE_SZ));
        input = std::make_unique<PtyInput>(UniqueFd(fds[1]), queue_limit);
    }

    // Everything the reader can take now.
    std::string read_available() const {
        std::string out;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(read_end.get(), buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        return out;
    }
};

std::string numbered(size_t size, char first) {
    std::string bytes(size, first);
    for (size_t i = 0; i < size; i += 7)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(PtyInput, QueuesWhatTheReaderCannotTakeYetAndWritesItInOrderAsItReads) {
    StalledReader reader(/*queue_limit=*/100'000);
    const std::string first = numbered(reader.capacity + 30'000, 'x');
    const std::string second = numbered(50'000, 'y');
    ASSERT_EQ(reader.input->write(first), InputWrite::Queued);
    EXPECT_EQ(reader.input->pending(), 30'000u);
    ASSERT_EQ(reader.input->write(second), InputWrite::Queued);
    EXPECT_EQ(reader.input->pending(), 80'000u);

    // Past the bound: refused whole, nothing of it taken.
    EXPECT_EQ(reader.input->write(std::string(20'001, 'z')), InputWrite::Full);
    EXPECT_EQ(reader.input->pending(), 80'000u);
    ASSERT_EQ(reader.input->write(std::string(20'000, 'z')), InputWrite::Queued);

    std::string seen;
    ASSERT_TRUE(eventually([&] {
        seen += reader.read_available();
        return reader.input->pending() == 0 && seen.size() == first.size() + 70'000;
    })) << seen.size()
        << " read, " << reader.input->pending() << " pending";
    EXPECT_EQ(seen, first + second + std::string(20'000, 'z'));

    // Room again: a write goes straight through.
    ASSERT_EQ(reader.input->write("ls\r"), InputWrite::Queued);
    EXPECT_EQ(reader.input->pending(), 0u);
    EXPECT_EQ(reader.read_available(), "ls\r");
}

TEST(PtyInput, DroppingItWithInputWaitingEndsItsWriter) {
    StalledReader reader(/*queue_limit=*/1 << 20);
    ASSERT_EQ(reader.input->write(std::string(reader.capacity + 10, 'x')), InputWrite::Queued);
    EXPECT_EQ(reader.input->pending(), 10u);
    reader.input.reset();  // joins the writer, which waits for room
    EXPECT_EQ(reader.read_available().size(), reader.capacity);
}

}  // namespace
