#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "link/transport.h"

namespace orvanic::test {

using Bytes = std::vector<std::uint8_t>;

// A line in memory with a scripted clock. A test says what the line does
// after each request; reads and pauses move the port's clock (now()) on
// instead of sleeping, so a five-second silence costs no real time and every
// limit can be checked to the millisecond. It keeps the read rule of the
// serial port: all bytes asked, or 10 ms without a byte once one has come,
// or 10 ms a byte asked plus 10 ms with nothing at all; a read's rule may
// ask for another quiet than 10 ms.
class TestPort : public Transport {
public:
    using Ms = std::chrono::milliseconds;

    // What the line does after one request: pieces of bytes, each starting
    // a while after the end of the one before (the first after the request),
    // its bytes spaced by their wire time; then silence, junk without end,
    // or the line lost.
    struct Reply {
        struct Piece {
            Ms after;
            Bytes bytes;
        };
        std::vector<Piece> pieces;
        std::optional<Ms> streamGap;  // junk (0x55) after the pieces until the next request, one byte at once and then every gap; 0: as fast as the line goes
        bool lost = false;            // the line goes after the pieces

        static Reply silence() { return {}; }
        static Reply answer(Bytes bytes, Ms after = Ms(0)) { return Reply{}.then(after, std::move(bytes)); }
        // The answer cut into `count` pieces of about equal length.
        static Reply inPieces(const Bytes& bytes, int count, Ms gap, Ms after = Ms(0));
        // Bytes without end, one every `gap` (0: at the line's speed).
        static Reply stream(Ms gap = Ms(0)) { return Reply{}.endless(gap); }

        Reply& then(Ms after, Bytes bytes);
        Reply& endless(Ms gap = Ms(0));
        Reply& thenLost();
    };

    struct Written {
        Clock::time_point at;  // when the request had gone
        Bytes bytes;
    };

    // `speed` in bit/s spaces the bytes of a piece, 10 bits each.
    explicit TestPort(int speed = 9600);

    // The replies to the next requests, in order. Once they are used up the
    // device (if set) answers, else the line stays silent.
    void script(Reply reply);
    void setDevice(std::function<Reply(std::span<const std::uint8_t> request)> device);

    // A stop at this scripted time: every wait reaching it ends there as if
    // interrupt() had been called then.
    void interruptAt(Clock::time_point at);

    // Every request sent, with the time it had gone.
    std::vector<Written> written() const;
    // The time the port was opened: scripted times count from here.
    Clock::time_point start() const { return m_start; }
    std::chrono::duration<double, std::milli> sinceStart() const;

    bool open(const PortAddress& address, int speed, int dataBits) override;
    bool isOpen() const override;
    void close() override;
    void discardInput() override;
    std::size_t write(std::span<const std::uint8_t> bytes) override;
    ReadResult read(std::span<std::uint8_t> into, Clock::time_point notAfter = Clock::time_point::max(),
                    const ReadRule& rule = {}) override;
    bool lost() const override;
    bool pause(std::chrono::milliseconds duration) override;
    void interrupt() override;
    void resume() override;
    bool interrupted() const override;
    Clock::time_point now() const override;

private:
    struct Arrival {
        Clock::time_point at;
        std::uint8_t byte;
    };
    // The next byte on the line at or before `until`; takeByte() takes it off.
    std::optional<Arrival> nextByte(Clock::time_point until) const;
    void takeByte();
    // Moves the clock to `to`, or to an earlier scripted stop; false on a stop.
    bool advance(Clock::time_point to);
    bool lostLocked() const { return m_lostAt && m_now >= *m_lostAt; }

    mutable std::mutex m_mutex;
    const Clock::time_point m_start;
    const Clock::duration m_byteTime;
    Clock::time_point m_now;
    bool m_open = true;
    std::vector<Arrival> m_line;  // bytes still to come, by time
    Clock::time_point m_busyUntil;  // the last byte of the latest reply
    std::optional<Clock::time_point> m_streamNext;
    Clock::duration m_streamGap{};
    std::optional<Clock::time_point> m_lostAt;
    std::optional<Clock::time_point> m_stopAt;
    std::vector<Reply> m_script;
    std::size_t m_nextReply = 0;
    std::function<Reply(std::span<const std::uint8_t>)> m_device;
    std::vector<Written> m_written;
    std::atomic<bool> m_interrupted = false;
};

}  // namespace orvanic::test
