// Whole writes to a descriptor through signals and short writes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "link/write_all.h"

namespace orvanic {
namespace {

void ignoreSignal(int) {}

// A pipe drained slowly, its writer hit by signals that do not restart the
// write: each one cuts a write short or fails it with EINTR, and every byte
// must still come through, in order.
TEST(WriteAll, SignalsAndShortWritesLoseNothing)
{
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = ignoreSignal;  // no SA_RESTART: a blocked write returns
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);

    std::string data(4 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    std::atomic<bool> done = false;
    bool written = false;
    std::thread writer([&] {
        written = writeAll(fds[1], data);
        done = true;
        ::close(fds[1]);
    });
    std::string received;
    std::thread reader([&] {
        char piece[8192];
        for (ssize_t n; (n = ::read(fds[0], piece, sizeof piece)) != 0;) {
            if (n > 0)
                received.append(piece, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    int signals = 0;
    for (; !done && signals < 100000; ++signals) {
        ::pthread_kill(writer.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    writer.join();
    reader.join();
    ::close(fds[0]);
    ::sigaction(SIGUSR1, &before, nullptr);

    EXPECT_TRUE(written);
    EXPECT_GT(signals, 10) << "the writer was hardly interrupted";
    EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes, or not in order";
}

TEST(WriteAll, AClosedReaderFailsTheWrite)
{
    const auto before = std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_FALSE(writeAll(fds[1], "bytes"));
    ::close(fds[1]);
    std::signal(SIGPIPE, before);
}

}  // namespace
}  // namespace orvanic
