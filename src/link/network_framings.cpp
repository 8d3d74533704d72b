/*
 * Implements two framings for a serial device server: Telnet with the COM-port option, and Modbus
 * TCP. For Telnet, opening() resets the decoder, records the speed and data bits and sends the
 * option requests. decode() feeds the decoder and queues the port settings once the server has
 * agreed to the option. setup() then compares what the server acknowledged with what was asked.
 * For Modbus TCP, encode() gives each request a transaction id and registers it with the answer
 * reader, and decode() turns answers back into RTU form, holding gateway exceptions back as
 * refusals.
 */
#include "link/network_framings.h"

#include <algorithm>
#include <utility>

#include "link/modbus.h"
#include "link/server_banner.h"

namespace orvanic {

std::vector<std::uint8_t> TelnetComPortFraming::opening(int speed, int dataBits)
{
    m_decoder.reset();
    // A negative speed becomes 0, the port's own speed, so setup() never waits for a speed
    // acknowledgement.
    m_speed = static_cast<std::uint32_t>(std::max(speed, 0));
    m_dataBits = dataBits;
    m_settingsSent = false;
    return telnetOptionRequests();
}

std::vector<std::uint8_t> TelnetComPortFraming::encode(std::span<const std::uint8_t> request)
{
    return telnetEscape(request);
}

void TelnetComPortFraming::decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line,
                                  std::vector<std::uint8_t>& replies)
{
    m_decoder.feed(raw, line, replies);
    // Settings sent before the server agreed would be dropped by one that
    // takes the option only after reading our request.
    if (!m_settingsSent && m_decoder.comPortAgreed()) {
        m_decoder.forgetAcknowledged();
        const auto settings = telnetPortSettings(m_speed, m_dataBits);
        replies.insert(replies.end(), settings.begin(), settings.end());
        m_settingsSent = true;
    }
}

bool TelnetComPortFraming::asksDataBits() const
{
    // Only 7 or 8 data bits are asked for and checked; any other value leaves the data bits
    // unchecked.
    return m_dataBits == 7 || m_dataBits == 8;
}

NetworkFraming::Setup TelnetComPortFraming::setup() const
{
    if (m_decoder.comPortRefused())
        return Setup::Failed;
    if (!m_settingsSent)
        return Setup::Waiting;
    const auto speed = m_decoder.acknowledgedSpeed();
    const auto dataBits = m_decoder.acknowledgedDataBits();
    // Absence of an acknowledgement is checked before its value, so the dereferences below only
    // run on a value that is present. Example: asking 9600 with nothing acknowledged yet is
    // Waiting; an acknowledged 19200 is Failed.
    if ((m_speed > 0 && !speed) || (asksDataBits() && !dataBits))
        return Setup::Waiting;
    if ((m_speed > 0 && *speed != m_speed) || (asksDataBits() && *dataBits != m_dataBits))
        return Setup::Failed;
    return Setup::Done;
}

std::string TelnetComPortFraming::setupProblem() const
{
    // The messages follow the order of the checks in setup(), so the reason matches the state it
    // reported.
    const std::string speed = std::to_string(m_speed) + " бит/с";
    if (m_decoder.comPortRefused())
        return "сервер порта отказался от настройки порта (RFC 2217), скорость " + speed
            + " не установлена; настройте порт на самом сервере и выберите tcp://";
    if (!m_settingsSent)
        return "сервер порта не ответил на запрос настройки порта (RFC 2217)";
    const auto acknowledged = m_decoder.acknowledgedSpeed();
    if (m_speed > 0 && !acknowledged)
        return "сервер порта не подтвердил скорость " + speed;
    if (m_speed > 0 && *acknowledged != m_speed)
        return "сервер порта не установил скорость " + speed + " (у него " + std::to_string(*acknowledged) + " бит/с)";
    const auto dataBits = m_decoder.acknowledgedDataBits();
    if (asksDataBits() && !dataBits)
        return "сервер порта не подтвердил " + std::to_string(m_dataBits) + " бит данных";
    if (asksDataBits() && *dataBits != m_dataBits)
        return "сервер порта не установил " + std::to_string(m_dataBits) + " бит данных (у него " + std::to_string(*dataBits) + ")";
    return {};
}

std::vector<std::uint8_t> ModbusTcpFraming::opening(int, int)
{
    m_reader.reset();
    return {};
}

std::vector<std::uint8_t> ModbusTcpFraming::encode(std::span<const std::uint8_t> request)
{
    // Ids count up from 1 and wrap through 0 after 65535 as a 16-bit value.
    const std::uint16_t id = m_nextTransaction++;
    // expect() clears the received bytes, so the Received side of asCarried() shows only this
    // exchange.
    m_reader.expect(id);
    // A request that cannot be framed gives an empty frame, and that empty frame is what is
    // returned.
    m_lastRequest = mbapRequest(request, id);
    return m_lastRequest;
}

void ModbusTcpFraming::decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line,
                              std::vector<std::uint8_t>&)
{
    std::vector<std::uint8_t> answer;
    m_reader.feed(raw, answer);
    // An answer from a bad header carries a spoiled checksum, so it is never taken for an
    // exception here and reaches the line unchanged.
    const bool exception = answer.size() == modbus::kMinAnswerLength && (answer[1] & modbus::kExceptionFlag) != 0
                        && modbus::checksumMatches(answer);
    // When gatewayExceptionText() gives a text, the answer is kept from the line and stored as the
    // refusal. Any other exception passes on as the device's own answer.
    if (const auto refusal = exception ? gatewayExceptionText(answer[2]) : std::nullopt) {
        m_refusal = *refusal;
        return;
    }
    line.insert(line.end(), answer.begin(), answer.end());
}

std::string ModbusTcpFraming::takeServerRefusal()
{
    // The refusal is cleared as it is taken, so each one is reported only once.
    return std::exchange(m_refusal, {});
}

std::vector<std::uint8_t> ModbusTcpFraming::asCarried(FrameDirection direction, std::span<const std::uint8_t>) const
{
    // The frame argument is not used: sent bytes are the last MBAP request, and received bytes are
    // those kept since the last expect().
    if (direction == FrameDirection::Sent)
        return m_lastRequest;
    const auto received = m_reader.received();
    return {received.begin(), received.end()};
}

}  // namespace orvanic
