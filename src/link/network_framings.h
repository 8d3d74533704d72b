#pragma once

#include <cstdint>
#include <string>

#include "link/mbap.h"
#include "link/network_framing.h"
#include "link/telnet_codec.h"

namespace orvanic {

// rfc2217://: the line's bytes under Telnet, with the remote port set to the
// speed and data bits of the settings as the connection opens: the settings
// go once the server has agreed to the COM-port option, and the line is
// used once it has confirmed the speed and data bits asked for.
class TelnetComPortFraming : public NetworkFraming {
public:
    std::vector<std::uint8_t> opening(int speed, int dataBits) override;
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> request) override;
    void decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line,
                std::vector<std::uint8_t>& replies) override;
    Setup setup() const override;
    std::string setupProblem() const override;

private:
    bool asksDataBits() const;

    TelnetDecoder m_decoder;
    std::uint32_t m_speed = 0;  // 0: the port's own
    int m_dataBits = 8;
    bool m_settingsSent = false;
};

// modbus-tcp://: each Modbus RTU request goes as an MBAP frame; the answer
// comes back in the RTU form, checksum included, so nothing above the line
// knows the difference.
class ModbusTcpFraming : public NetworkFraming {
public:
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> request) override;
    void decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line,
                std::vector<std::uint8_t>& replies) override;
    // A new connection starts clean. Between requests the reader keeps a
    // frame it has begun, so that the rest of a late answer arriving after
    // the next request is still known by its transaction id and dropped.
    std::vector<std::uint8_t> opening(int speed, int dataBits) override;
    std::vector<std::uint8_t> asCarried(FrameDirection direction, std::span<const std::uint8_t> frame) const override;
    // A gateway's exception 0x0A or 0x0B speaks for the gateway, not the
    // device: the device never answered.
    std::string takeServerRefusal() override;

private:
    std::string m_refusal;
    std::uint16_t m_nextTransaction = 1;
    std::vector<std::uint8_t> m_lastRequest;
    MbapAnswerReader m_reader;
};

}  // namespace orvanic
