#include "link/network_framings.h"

#include <algorithm>
#include <utility>

#include "link/modbus.h"
#include "link/server_banner.h"

namespace orvanic {

std::vector<std::uint8_t> TelnetComPortFraming::opening(int speed, int dataBits)
{
    m_decoder.reset();
    return telnetOpening(static_cast<std::uint32_t>(std::max(speed, 0)), dataBits);
}

std::vector<std::uint8_t> TelnetComPortFraming::encode(std::span<const std::uint8_t> request)
{
    return telnetEscape(request);
}

void TelnetComPortFraming::decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line,
                                  std::vector<std::uint8_t>& replies)
{
    m_decoder.feed(raw, line, replies);
}

std::vector<std::uint8_t> ModbusTcpFraming::opening(int, int)
{
    m_reader.reset();
    return {};
}

std::vector<std::uint8_t> ModbusTcpFraming::encode(std::span<const std::uint8_t> request)
{
    const std::uint16_t id = m_nextTransaction++;
    m_reader.expect(id);
    m_lastRequest = mbapRequest(request, id);
    return m_lastRequest;
}

void ModbusTcpFraming::decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line,
                              std::vector<std::uint8_t>&)
{
    std::vector<std::uint8_t> answer;
    m_reader.feed(raw, answer);
    const bool exception = answer.size() == modbus::kMinAnswerLength && (answer[1] & modbus::kExceptionFlag) != 0
                        && modbus::checksumMatches(answer);
    if (const auto refusal = exception ? gatewayExceptionText(answer[2]) : std::nullopt) {
        m_refusal = *refusal;
        return;
    }
    line.insert(line.end(), answer.begin(), answer.end());
}

std::string ModbusTcpFraming::takeServerRefusal()
{
    return std::exchange(m_refusal, {});
}

std::vector<std::uint8_t> ModbusTcpFraming::asCarried(FrameDirection direction, std::span<const std::uint8_t>) const
{
    if (direction == FrameDirection::Sent)
        return m_lastRequest;
    const auto received = m_reader.received();
    return {received.begin(), received.end()};
}

}  // namespace orvanic
