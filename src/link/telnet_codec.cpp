#include "link/telnet_codec.h"

#include <initializer_list>

namespace orvanic {
namespace {

using namespace telnet;

// COM-port option values: no parity, one stop bit, no flow control.
constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kOneStopBit = 1;
constexpr std::uint8_t kNoFlowControl = 1;

void appendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data)
{
    for (std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == kIac)
            out.push_back(kIac);
    }
}

void appendSubnegotiation(std::vector<std::uint8_t>& out, std::uint8_t command,
                          std::initializer_list<std::uint8_t> value)
{
    out.insert(out.end(), {kIac, kSb, kComPortOption, command});
    appendEscaped(out, std::span(value.begin(), value.size()));
    out.insert(out.end(), {kIac, kSe});
}

}  // namespace

std::vector<std::uint8_t> telnetEscape(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    out.reserve(data.size());
    appendEscaped(out, data);
    return out;
}

std::vector<std::uint8_t> telnetOptionRequests()
{
    // Binary both ways, so the server neither translates CR nor eats NUL in
    // the device's frames; suppress-go-ahead from the server, so it does not
    // mark each turn with GA as for a half-duplex terminal. Echo and the rest
    // stay off: nothing here needs them, and the fewer the options, the fewer
    // servers that stumble on one.
    return {
        kIac, kWill, kComPortOption,
        kIac, kWill, kBinary,
        kIac, kDo, kBinary,
        kIac, kDo, kSuppressGoAhead,
    };
}

std::vector<std::uint8_t> telnetPortSettings(std::uint32_t speed, int dataBits)
{
    std::vector<std::uint8_t> out;
    const auto size = static_cast<std::uint8_t>(dataBits == 7 || dataBits == 8 ? dataBits : 0);
    appendSubnegotiation(out, kSetBaudRate,
                         {static_cast<std::uint8_t>(speed >> 24), static_cast<std::uint8_t>(speed >> 16),
                          static_cast<std::uint8_t>(speed >> 8), static_cast<std::uint8_t>(speed)});
    appendSubnegotiation(out, kSetDataSize, {size});
    appendSubnegotiation(out, kSetParity, {kParityNone});
    appendSubnegotiation(out, kSetStopSize, {kOneStopBit});
    appendSubnegotiation(out, kSetControl, {kNoFlowControl});
    return out;
}

void TelnetDecoder::feed(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& data,
                         std::vector<std::uint8_t>& replies)
{
    for (std::uint8_t byte : input)
        step(byte, data, replies);
}

void TelnetDecoder::step(std::uint8_t byte, std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& replies)
{
    switch (m_parse) {
    case Parse::Data:
        if (byte == kIac)
            m_parse = Parse::Command;
        else
            data.push_back(byte);
        return;
    case Parse::Command:
        m_parse = Parse::Data;
        if (byte == kIac) {
            data.push_back(kIac);
        } else if (byte >= kWill && byte <= kDont) {
            m_verb = byte;
            m_parse = Parse::Option;
        } else if (byte == kSb) {
            m_parse = Parse::SubOption;
        }
        // Any other command (NOP, GA, a stray SE...) is two bytes and dropped.
        return;
    case Parse::Option:
        m_parse = Parse::Data;
        negotiate(m_verb, byte, replies);
        return;
    case Parse::SubOption:
        m_subOption = byte;
        m_subContent.clear();
        m_subOverflow = false;
        m_parse = Parse::SubContent;
        return;
    case Parse::SubContent:
    case Parse::SubCommand:
        if (m_parse == Parse::SubContent && byte == kIac) {
            m_parse = Parse::SubCommand;
            return;
        }
        if (m_parse == Parse::SubCommand && byte == kSe) {
            m_parse = Parse::Data;
            subnegotiationEnded();
            return;
        }
        if (m_parse == Parse::SubCommand && byte != kIac) {
            // A command inside a subnegotiation means its end was lost: drop
            // it and take the command as one of the stream's.
            m_parse = Parse::Command;
            step(byte, data, replies);
            return;
        }
        m_parse = Parse::SubContent;
        if (m_subContent.size() < kMaxSubnegotiation)
            m_subContent.push_back(byte);
        else
            m_subOverflow = true;
        return;
    }
}

// Answers only a request that changes an option's state, so that two sides
// confirming each other never loop; an option we do not know is refused.
void TelnetDecoder::negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies)
{
    const bool aboutUs = verb == kDo || verb == kDont;
    const bool enable = verb == kDo || verb == kWill;
    const std::uint8_t agree = aboutUs ? kWill : kDo;
    const std::uint8_t refuse = aboutUs ? kWont : kDont;
    OptionState* state = aboutUs ? ourOption(option) : theirOption(option);
    if (!state) {
        if (enable)
            replies.insert(replies.end(), {kIac, refuse, option});
        return;
    }
    if (enable) {
        if (*state == OptionState::No)
            replies.insert(replies.end(), {kIac, agree, option});
        *state = OptionState::Yes;
    } else {
        if (*state == OptionState::Yes)
            replies.insert(replies.end(), {kIac, refuse, option});
        *state = OptionState::No;
    }
}

void TelnetDecoder::subnegotiationEnded()
{
    if (m_subOption != kComPortOption || m_subOverflow || m_subContent.empty())
        return;
    const std::uint8_t command = m_subContent[0];
    const std::span<const std::uint8_t> value = std::span(m_subContent).subspan(1);
    if (command == kServerOffset + kSetBaudRate && value.size() == 4) {
        m_speed = static_cast<std::uint32_t>(value[0]) << 24 | static_cast<std::uint32_t>(value[1]) << 16 |
                  static_cast<std::uint32_t>(value[2]) << 8 | value[3];
    } else if (command == kServerOffset + kSetDataSize && value.size() == 1) {
        m_dataBits = value[0];
    }
    // Line and modem state notices, and the other settings' answers, tell
    // nothing the exchange needs.
}

TelnetDecoder::OptionState* TelnetDecoder::ourOption(std::uint8_t option)
{
    switch (option) {
    case kBinary:
        return &m_ourBinary;
    case kSuppressGoAhead:
        return &m_ourSuppressGoAhead;
    case kComPortOption:
        return &m_ourComPort;
    default:
        return nullptr;
    }
}

TelnetDecoder::OptionState* TelnetDecoder::theirOption(std::uint8_t option)
{
    switch (option) {
    case kBinary:
        return &m_theirBinary;
    case kSuppressGoAhead:
        return &m_theirSuppressGoAhead;
    default:
        return nullptr;
    }
}

}  // namespace orvanic
