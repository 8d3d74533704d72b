#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "link/answer_completion.h"
#include "link/exchange_log.h"
#include "link/frame_buffer.h"
#include "link/frame_monitor.h"
#include "link/line_wake.h"
#include "link/network_line.h"
#include "link/serial_port.h"
#include "link/status.h"
#include "link/transport.h"

namespace orvanic {

// How long an answer may take to start, and the pause between reads of an
// answer that has not yet come whole: 50 ms x trunc(pauseNumerator / speed).
struct ReceiveLimits {
    constexpr ReceiveLimits(int seconds = 3, int numerator = 19200)
        : waitSeconds(seconds)
        , pauseNumerator(numerator)
    {
    }
    // A first-byte limit finer than whole seconds: for a bus search, where
    // most addresses are silent and each costs the whole limit.
    static constexpr ReceiveLimits firstByteWithin(std::chrono::milliseconds limit)
    {
        ReceiveLimits limits;
        limits.firstByteLimit = limit;
        return limits;
    }

    int waitSeconds;  // no answer once more whole seconds than this have passed
    int pauseNumerator;
    std::optional<std::chrono::milliseconds> firstByteLimit;  // replaces waitSeconds when set
};

enum class ReceiveResult { Received, NoAnswer, Interrupted };

// Why an answer did not come: a stop cut the wait short, or none came.
inline StatusCode missingAnswerCode(ReceiveResult received)
{
    return received == ReceiveResult::Interrupted ? StatusCode::Stopped : StatusCode::NoAnswer;
}

// What an exchange uses of the settings: the line, the device's address and
// protocol, the energy unit, the log switch and the poll interval. Each
// exchange takes them once, when it begins, under the link's lock.
struct ExchangeSettings {
    std::string port = "COM1";
    int speed = 9600;  // bit/s; 0 for a speed text that is no number
    std::uint8_t dataBits = 8;
    std::uint8_t protocol = 0;  // 0 own, 1 Modbus
    std::uint8_t address = 0;
    std::uint8_t energyUnit = 0;  // 1: energy in Гкал
    bool logging = false;
    int pollSeconds = 1;
};

// One device link: the line under it, the frame buffers and the exchange
// log, and the lock that keeps exchanges from overlapping. An exchange is
// held from its request to the end of its answer; begin() hands one out, and
// only through it are requests sent and answers read.
class Link {
public:
    // How an exchange treats the log when logging is switched on.
    enum class Logging {
        Append,  // opened at the start, closed at the end
        Fresh,   // likewise, but begun anew: a connection's first exchange
        Off,     // nothing of the exchange is logged
    };

    class Exchange {
    public:
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

        // The settings as they were when the exchange began.
        const ExchangeSettings& settings() const { return m_link.m_settings; }

        // Sends `request`; whatever was left unread on the line is dropped first.
        void send(std::span<const std::uint8_t> request);
        // Collects the answer to the last request; see ReceiveFrame below. A
        // request the line did not take whole has no answer, at once.
        ReceiveResult receive(const ReceiveLimits& limits, const ExpectedAnswer& expected);
        // The answer received; valid while the exchange lives.
        std::span<const std::uint8_t> answer() const { return m_link.answer(); }

        // Sleeps on the line's clock, cut short by an interrupt: false then.
        bool pause(std::chrono::milliseconds duration) { return m_link.transport().pause(duration); }
        // The line has gone, or would not take the last request: nothing will
        // come any more.
        bool lost() const { return m_link.transport().lost() || m_link.m_requestUnsent; }
        // The rest of the exchange stays out of the log.
        void stopLogging() { m_link.log.close(); }

    private:
        friend class Link;
        Exchange(Link& link, Logging logging);

        Link& m_link;
        std::unique_lock<std::mutex> m_lock;
    };

    Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Waits for any exchange under way, takes the settings and opens the
    // log as `logging` says.
    [[nodiscard]] Exchange begin(Logging logging = Logging::Append) { return Exchange(*this, logging); }

    // Where each exchange takes its settings from as it begins. The source
    // is called under the link's lock; whoever changes what it reads from
    // another thread guards that with a lock of its own, never this one.
    // Set before the first exchange.
    void takeSettingsFrom(std::function<ExchangeSettings()> source) { m_settingsSource = std::move(source); }

    // Opens the line the port name of the settings names (a serial port or a
    // serial device server) with their speed and data bits, under the link's
    // lock so no exchange is under way. A name that fits no form opens nothing.
    // A line this opened with the same name, speed and data bits, still open
    // and not lost, is kept as it is.
    bool openPort();
    void closePort();
    bool isOpen() const { return m_line.load()->isOpen(); }
    // The serial port's or the connection's descriptor; -1 when none is open.
    int handle() const;
    // What to tell under the usual text when the line could not be opened,
    // has gone or would not take the last request: the address and the
    // system's reason, or a hint. Safe from any thread.
    std::string failureDetail() const;

    // The line every exchange goes over, the one last opened. Waits on it can
    // be interrupted at any time, from any thread, even before one is open.
    Transport& transport() { return *m_line.load(); }
    // Puts a test's line in place of the real ones; openPort() opens it.
    void useTransport(Transport& transport);
    // The descriptor a signal handler writes 8 bytes to, to interrupt every
    // wait of the real lines.
    int interruptHandle() const { return m_wake.handle(); }

    ExchangeLog log;
    // Every frame sent and every answer received, while a window watches.
    FrameMonitor monitor;

private:
    void takeSettings();
    // Sends the n request bytes at m_frame[0..n); CR LF after them goes to
    // the log only. m_frame is cleared afterwards. A request that did not go
    // whole (or had no bytes) is logged as not sent, and m_requestUnsent set.
    void SendFrame(std::size_t n);

    // Collects an answer into m_frame[0..m_frameLength). Once the bytes form a
    // whole answer of the expected kind, it ends when the line has been quiet
    // for the gap between frames (interFrameGap); bytes within that gap are
    // part of the answer, so a too long one is refused. One whole by its
    // shape but failing its checksum ends once the line is quiet for the
    // pause between reads or that gap, whichever is longer; one that never
    // becomes whole, once the line has been silent for a 500-byte read
    // time-out after its last byte. Whatever
    // happens, it ends answerTimeLimit() after the first byte: bytes still
    // coming then are no answer, and m_frameLength is 0. A line that is lost ends
    // the wait at once: no answer when nothing came, else what came before.
    // Every limit is measured on the line's own clock.
    ReceiveResult ReceiveFrame(const ReceiveLimits& limits, int speed, const ExpectedAnswer& expected);

    std::span<const std::uint8_t> answer() const { return std::span(m_frame).first(m_frameLength); }

    TBuf m_frame{};
    TBuf m_chunk{};
    std::uint32_t m_frameLength = 0;
    std::uint32_t m_bytesWritten = 0;

    // Every real line waits on the one wake, so whichever is open, and the
    // connection attempt before it, is interrupted alike.
    LineWake m_wake;
    SerialPort m_serial{m_wake};
    NetworkLine m_network{m_wake};
    Transport* m_testLine = nullptr;
    std::atomic<Transport*> m_line{&m_serial};
    mutable std::mutex m_nameProblemMutex;  // failureDetail() is asked from other threads
    std::string m_nameProblem;              // set when the port name fits no form
    // The last request of the exchange did not go whole; until the next begins.
    std::atomic<bool> m_requestUnsent = false;
    struct LineSettings {
        std::string port;
        int speed = 0;
        int dataBits = 0;
        bool operator==(const LineSettings&) const = default;
    };
    std::optional<LineSettings> m_openedAs;  // what the open line was opened with
    std::function<ExchangeSettings()> m_settingsSource;
    ExchangeSettings m_settings;
    std::mutex m_exchange;
};

// The pause between reads of an answer at `speed` bit/s.
int receivePauseMs(int pauseNumerator, int speed);

// The longest an answer may take from its first byte: a 500-byte frame's
// wire time at `speed`, the long form's silence, one pause between reads and
// a margin.
std::chrono::milliseconds answerTimeLimit(int speed, int pauseMs);

}  // namespace orvanic
