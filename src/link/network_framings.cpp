#include "link/network_framings.h"

#include <algorithm>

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
    m_reader.feed(raw, line);
}

std::vector<std::uint8_t> ModbusTcpFraming::asCarried(FrameDirection direction, std::span<const std::uint8_t>) const
{
    if (direction == FrameDirection::Sent)
        return m_lastRequest;
    const auto received = m_reader.received();
    return {received.begin(), received.end()};
}

}  // namespace orvanic
