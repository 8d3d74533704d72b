#pragma once

#include "device.h"
#include "faults.h"
#include "framing.h"
#include "modbus_rtu.h"
#include "own_protocol.h"
#include "pacing_writer.h"
#include "request_splitter.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvanic::sim {

class Line;

struct SimulatorSettings {
    ProtocolChoice protocol = ProtocolChoice::Auto;
    std::optional<unsigned> paceBaud;  // none: answers go out at once
    bool verbose = false;
    std::optional<std::string> recordPath;  // every request taken, as a hex line
    bool modbusGateway = false;             // requests and answers in MBAP frames
};

// One device on the line, with the faults it suffers and the requests it
// has taken, counted from 1 for its fault plan.
struct BusDevice {
    Device device;
    FaultPlan faults;
    std::uint64_t requests = 0;
};

// The receive-answer loop: reads requests from the line, lets the device at
// the request's address answer them, spoils answers as that device's faults
// say and writes them back. The devices, their fault plans and request counts
// carry over from one line (one network client) to the next.
class Simulator {
public:
    Simulator(std::vector<BusDevice> devices, const SimulatorSettings& settings);

    enum class End { Stopped, Vanished, LineClosed };
    // Serves the line until a stop is requested, a fault makes the device
    // vanish or the line's other end goes away.
    End serve(Line& line);

private:
    bool receive();
    void handle(const RequestFrame& frame);
    void vanish();
    void startStream(std::chrono::milliseconds gap);
    void continueStream();
    void logDropped();
    void log(const char* what, std::span<const std::uint8_t> bytes) const;
    void record(std::span<const std::uint8_t> bytes);

    Line* m_line = nullptr;  // while serving
    std::vector<BusDevice> m_devices;
    bool m_verbose;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_record{nullptr, std::fclose};
    OwnProtocol m_own;
    ModbusRtu m_modbus;
    std::unique_ptr<Framing> m_framing;
    PacingWriter m_writer;
    bool m_vanished = false;
    std::chrono::steady_clock::time_point m_lastByteAt;
    // An endless answer in progress: when its next byte is due, and how far apart.
    std::optional<std::chrono::steady_clock::time_point> m_streamNext;
    std::chrono::microseconds m_streamGap{0};
    unsigned m_lineBaud;
};

}  // namespace orvanic::sim
