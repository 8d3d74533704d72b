// The frame monitor between the exchange thread and a watching window, and
// the text of its lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "link/frame_monitor.h"
#include "link/frame_text.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Tests the frame monitor that holds frames the exchange thread records until a watcher takes
// them, and the text that turns frames into lines. Frames are kept only between start() and
// stop(). take() hands back a Batch with the frames in record order and the number dropped since
// the last take, and leaves the monitor empty. When the monitor is full, the oldest frame is
// dropped. The text tests cover hex bytes, the byte count with its Russian plural word, and the
// columns of a frame line.
Bytes bytesOf(const std::deque<MonitoredFrame>& frames, std::size_t i)
{
    return frames.at(i).bytes;
}

TEST(FrameMonitor, KeepsNothingWhileNobodyWatches)
{
    FrameMonitor monitor;
    monitor.record(FrameDirection::Sent, Bytes{1, 2});
    // Before start() nobody is watching, so the record is discarded.
    EXPECT_TRUE(monitor.take().frames.empty());

    monitor.start();
    monitor.record(FrameDirection::Sent, Bytes{1, 2});
    monitor.stop();
    monitor.record(FrameDirection::Received, Bytes{3});
    monitor.start();
    // Neither the frame recorded during the first watch nor the one recorded after stop() shows up
    // once watching starts again.
    EXPECT_TRUE(monitor.take().frames.empty()) << "a new watch starts empty";
}

TEST(FrameMonitor, GivesTheFramesInOrderWithTheirDirectionAndBytes)
{
    FrameMonitor monitor;
    monitor.start();
    const Bytes request = {0x10, 0x60, 0x00, 0x00, 0x10, 0x01, 0xE0, 0x10, 0x03, 0x4C, 0x37};
    const Bytes answer = {0x10, 0x01, 0x00, 0x00, 0x10, 0x03, 0x00, 0x00, 0xFF};
    const auto before = std::chrono::system_clock::now();
    monitor.record(FrameDirection::Sent, request);
    monitor.record(FrameDirection::Received, answer);
    // An empty frame is still kept as a frame of its own.
    monitor.record(FrameDirection::Received, {});

    const FrameMonitor::Batch batch = monitor.take();
    ASSERT_EQ(batch.frames.size(), 3u);
    EXPECT_EQ(batch.dropped, 0u);
    EXPECT_EQ(batch.frames[0].direction, FrameDirection::Sent);
    EXPECT_EQ(batch.frames[1].direction, FrameDirection::Received);
    EXPECT_EQ(bytesOf(batch.frames, 0), request);
    EXPECT_EQ(bytesOf(batch.frames, 1), answer);
    EXPECT_TRUE(batch.frames[2].bytes.empty());
    // Time stamps come from the system clock at record time and do not go backwards between
    // records.
    EXPECT_GE(batch.frames[0].time, before);
    EXPECT_LE(batch.frames[0].time, batch.frames[1].time);
    EXPECT_TRUE(monitor.take().frames.empty()) << "taken frames are gone";
}

TEST(FrameMonitor, DropsTheOldestWhenFullAndCountsThem)
{
    // Capacity 3: five records push out frames 0 and 1, leaving 2, 3 and 4 with dropped equal to
    // 2.
    FrameMonitor monitor(3);
    monitor.start();
    for (std::uint8_t i = 0; i < 5; ++i)
        monitor.record(FrameDirection::Sent, Bytes{i});
    FrameMonitor::Batch batch = monitor.take();
    ASSERT_EQ(batch.frames.size(), 3u);
    EXPECT_EQ(batch.dropped, 2u);
    EXPECT_EQ(bytesOf(batch.frames, 0), Bytes{2});
    EXPECT_EQ(bytesOf(batch.frames, 2), Bytes{4});

    monitor.record(FrameDirection::Sent, Bytes{5});
    batch = monitor.take();
    EXPECT_EQ(batch.frames.size(), 1u);
    EXPECT_EQ(batch.dropped, 0u) << "the count starts again after a take";
}

// The exchange thread records numbered frames while a watcher takes them:
// none is lost without being counted, none comes twice or out of order.
TEST(FrameMonitor, WatcherTakesWhileTheExchangeRecords)
{
    constexpr std::uint32_t kFrames = 50000;
    // A capacity of 100 against 50000 frames makes drops likely, so the count checks seen plus
    // dropped rather than seen alone.
    FrameMonitor monitor(100);
    monitor.start();
    std::atomic<bool> done{false};
    std::thread exchange([&] {
        for (std::uint32_t n = 0; n < kFrames; ++n) {
            // Frame number n is written big-endian in four bytes, e.g. n = 258 gives 00 00 01 02;
            // odd n is marked Received.
            const Bytes bytes = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
            monitor.record(n % 2 ? FrameDirection::Received : FrameDirection::Sent, bytes);
        }
        done = true;
    });
    std::uint64_t seen = 0;
    std::uint64_t dropped = 0;
    std::int64_t last = -1;
    bool ordered = true;
    for (bool finished = false; !finished;) {
        finished = done;  // one more take after the last record
        const FrameMonitor::Batch batch = monitor.take();
        dropped += batch.dropped;
        for (const MonitoredFrame& f : batch.frames) {
            const std::int64_t n = (std::int64_t{f.bytes[0]} << 24) | (f.bytes[1] << 16) | (f.bytes[2] << 8) | f.bytes[3];
            // Numbers must strictly increase, which allows the gaps left by drops but no
            // duplicates or reordering, and each frame's direction must match its number's parity.
            ordered = ordered && n > last && (f.direction == FrameDirection::Received) == (n % 2 == 1);
            last = n;
            ++seen;
        }
        std::this_thread::yield();
    }
    exchange.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(seen + dropped, kFrames);
    // Drops remove the oldest frames, so the newest frame, kFrames - 1, must still arrive in the
    // final take.
    EXPECT_EQ(last, kFrames - 1);
}

TEST(FrameText, HexAndLength)
{
    EXPECT_EQ(hexBytes(Bytes{}), "");
    EXPECT_EQ(hexBytes(Bytes{0x00, 0x0A, 0xF0, 0xFF}), "00 0A F0 FF");

    // The word follows the number's end: numbers ending in 2 to 4, but not 12 to 14, take "байта";
    // all others, including 1 and 21, take "байт".
    const std::pair<std::size_t, const char*> counts[] = {
        {0, "0 байт"},   {1, "1 байт"},    {2, "2 байта"},   {4, "4 байта"},     {5, "5 байт"},
        {11, "11 байт"}, {12, "12 байт"},  {14, "14 байт"},  {21, "21 байт"},    {22, "22 байта"},
        {53, "53 байта"}, {112, "112 байт"}, {113, "113 байт"}, {124, "124 байта"}, {500, "500 байт"},
    };
    for (const auto& [count, text] : counts)
        EXPECT_EQ(byteCountText(count), text) << count;
}

TEST(FrameText, LineHasTimeDirectionLengthAndBytesInColumns)
{
    // Pins the time zone so the expected clock text does not depend on the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-02-29 13:05:07.045 UTC
    const auto time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1709211907045));
    Bytes request = {0x10, 0x60, 0x00, 0x00, 0x10, 0x01, 0xE0, 0x10, 0x03, 0x4C, 0x37};
    EXPECT_EQ(frameLine({time, FrameDirection::Sent, request}),
              "13:05:07.045  →   11 байт   10 60 00 00 10 01 E0 10 03 4C 37");
    // Long frames: only the start of the line matters here.
    const std::string answer = frameLine({time, FrameDirection::Received, Bytes(53, 0xAB)});
    EXPECT_TRUE(answer.starts_with("13:05:07.045  ←   53 байта  AB AB ")) << answer;
    // 045 ms plus 955 ms rolls over to 13:05:08.000, checking the carry into seconds.
    const std::string longest = frameLine({time + std::chrono::milliseconds(955), FrameDirection::Received, Bytes(500, 0)});
    EXPECT_TRUE(longest.starts_with("13:05:08.000  ←  500 байт   00 00 ")) << longest;
    // With no bytes, the line still keeps the padded count and word columns and ends in spaces.
    EXPECT_EQ(frameLine({time, FrameDirection::Received, {}}), "13:05:07.045  ←    0 байт   ");
}

}  // namespace
}  // namespace orvanic
