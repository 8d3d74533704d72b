// What each core exchange leaves in the exchange log, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "acquire/device_clock.h"
#include "acquire/poll_exchange.h"
#include "archive/parameter_table.h"
#include "session/connect_device.h"
#include "support/device_link.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

// One log record: the label's bytes, the frame's raw bytes as they are (not hex), then CR LF.
std::string record(std::span<const std::uint8_t> label, std::span<const std::uint8_t> frame)
{
    return std::string(label.begin(), label.end()) + std::string(frame.begin(), frame.end()) + "\r\n";
}

// What the log should have gained: each frame the monitor saw, under its label.
std::string records(const FrameMonitor::Batch& batch)
{
    std::string out;
    // A sent frame takes LogSentLabel and every other frame LogRecvLabel, in the order the monitor
    // saw them.
    for (const MonitoredFrame& f : batch.frames)
        out += record(f.direction == FrameDirection::Sent ? std::span<const std::uint8_t>(LogSentLabel)
                                                          : std::span<const std::uint8_t>(LogRecvLabel),
                      f.bytes);
    return out;
}

// With logging on: a connection begins the log anew, the poll and the clock
// read add their request and answer, setting the clock adds only its frame,
// and the parameter read adds nothing.
TEST(ExchangeLog, EachExchangeAddsWhatItAlwaysDid)
{
    const test::TempDir dir;
    const std::filesystem::path oldDir = std::filesystem::current_path();
    // The test reads QN.log in the temporary directory after moving into it, so the log lands
    // under the current directory. The old directory is restored at the end.
    std::filesystem::current_path(dir.path());
    const std::filesystem::path log = dir.path() / "QN.log";
    // Both protocols run the same sequence, each with a new simulator and link, over one shared
    // log file.
    for (const std::uint8_t protocol : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(protocol == 0 ? "own" : "Modbus");
        test::SimProcess sim;
        test::DeviceLink meter;
        meter.line.port = sim.portPath();
        meter.line.address = 1;
        meter.line.protocol = protocol;
        meter.line.logging = true;
        // Stale text written before connecting shows that the connection overwrites the log rather
        // than appending to it.
        std::ofstream(log) << "left from before";
        // The monitor starts before connect so the connection's own frames are captured; they make
        // up the start of the expected log.
        meter.link.monitor.start();
        ASSERT_TRUE(meter.connect().status.ok());
        // The expected log grows step by step. Each take() empties the monitor, so the next batch
        // holds only the next exchange's frames.
        std::string expected = records(meter.link.monitor.take());
        EXPECT_EQ(test::readFile(log), expected) << "a connection begins the log anew";

        RowTexts texts{};
        // The time supplier returns a fixed text, so the poll's row does not depend on the real
        // clock.
        const PollResult polled = pollDevice(meter.link, meter.device.layout, PollKind::Current, ",", [] { return std::string("12:00:00"); }, texts);
        EXPECT_EQ(polled.row, RowKind::Data);
        const FrameMonitor::Batch poll = meter.link.monitor.take();
        // A poll is one request and one answer. The request must equal the one built for this
        // protocol, address 1 and the layout's field count.
        ASSERT_EQ(poll.frames.size(), 2u);
        EXPECT_EQ(poll.frames[0].bytes, pollRequest(protocolOf(protocol), PollKind::Current, 1, meter.device.layout.CountFields));
        expected += records(poll);
        EXPECT_EQ(test::readFile(log), expected);

        const ClockReading clock = readClock(meter.link, 2024);
        EXPECT_EQ(clock.received, ReceiveResult::Received);
        EXPECT_FALSE(clock.garbled);
        EXPECT_TRUE(clock.clock.date && clock.clock.time);
        expected += records(meter.link.monitor.take());
        EXPECT_EQ(test::readFile(log), expected);

        const CalendarDate date{2024, 2, 29};
        const TimeOfDay time{23, 59, 30};
        setClock(meter.link, date, time);
        const FrameMonitor::Batch set = meter.link.monitor.take();
        ASSERT_FALSE(set.frames.empty());
        EXPECT_EQ(set.frames[0].bytes, setClockRequest(protocolOf(protocol), 1, date, time));
        // Only the batch's first frame, the request, is expected in the log. Any further frame in
        // the batch must not be logged.
        expected += record(LogSentLabel, set.frames[0].bytes);
        EXPECT_EQ(test::readFile(log), expected) << "only the frame sent";

        // The parameter read passes two frames through the monitor but must leave the log
        // unchanged.
        EXPECT_EQ(readParameters(meter.link, meter.device.layout, nullptr, ",").outcome, StatusCode::Ok);
        EXPECT_EQ(meter.link.monitor.take().frames.size(), 2u) << "monitored";
        EXPECT_EQ(test::readFile(log), expected) << "but not logged";
        meter.link.closePort();
    }
    std::filesystem::current_path(oldDir);
}

}  // namespace
}  // namespace orvanic
