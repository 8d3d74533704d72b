#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvanic {

// Telnet with the COM-port control option (RFC 854, RFC 2217), as a serial
// device server speaks it: the bytes of the line travel in the Telnet stream
// with every 0xFF doubled, and the port's speed and data bits are set by
// subnegotiation. Nothing here touches a socket: the transport writes what
// these functions give and feeds the decoder what it reads.
namespace telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;

// COM-port option commands from the client; the server answers each with the
// same number plus 100 and the value now in force.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kServerOffset = 100;

// A subnegotiation's content past this many bytes is dropped, and such a
// subnegotiation is ignored.
inline constexpr std::size_t kMaxSubnegotiation = 64;

}  // namespace telnet

// The line's bytes as they go into the Telnet stream: every 0xFF doubled.
std::vector<std::uint8_t> telnetEscape(std::span<const std::uint8_t> data);

// What the client sends right after connecting: the option requests (binary
// both ways, suppress-go-ahead from the server, the COM-port option from us).
std::vector<std::uint8_t> telnetOptionRequests();

// The port settings, sent once the server has agreed to the COM-port option:
// `speed` bit/s, `dataBits`, no parity, one stop bit, no flow control. A
// speed of 0, or data bits other than 7 or 8, send 0, which asks the server
// for its current value and leaves it in place.
std::vector<std::uint8_t> telnetPortSettings(std::uint32_t speed, int dataBits);

// Reads the server's Telnet stream, fed in chunks as they come off the socket
// (a command may be split anywhere). A new decoder takes it that the opening
// above has just been sent; make a new one, or reset(), for each connection.
class TelnetDecoder {
public:
    // Appends the line's bytes found in `input` to `data`, and the answers
    // the server's option requests call for to `replies` (to be written to
    // the socket as they are: they are Telnet commands, not data).
    void feed(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& replies);

    // The speed and data bits the server last reported in force on its port.
    std::optional<std::uint32_t> acknowledgedSpeed() const { return m_speed; }
    std::optional<std::uint8_t> acknowledgedDataBits() const { return m_dataBits; }
    // Forgets them, so that only answers to settings sent after this count.
    void forgetAcknowledged()
    {
        m_speed.reset();
        m_dataBits.reset();
    }
    // The server agreed to the COM-port option: settings sent now apply.
    bool comPortAgreed() const { return m_ourComPort == OptionState::Yes; }
    // The server refused the COM-port option: our settings are not applied.
    bool comPortRefused() const { return m_ourComPort == OptionState::No; }

    // Back to the state just after the opening, for a new connection.
    void reset() { *this = TelnetDecoder(); }

private:
    // Whether an option is on, on one side; WantYes after we asked for it.
    enum class OptionState : std::uint8_t { No, WantYes, Yes };
    enum class Parse : std::uint8_t { Data, Command, Option, SubOption, SubContent, SubCommand };

    void step(std::uint8_t byte, std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& replies);
    void negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies);
    void subnegotiationEnded();
    OptionState* ourOption(std::uint8_t option);
    OptionState* theirOption(std::uint8_t option);

    Parse m_parse = Parse::Data;
    std::uint8_t m_verb = 0;
    std::uint8_t m_subOption = 0;
    std::vector<std::uint8_t> m_subContent;
    bool m_subOverflow = false;

    // Ours: what we do; theirs: what the server does. The opening asks for
    // binary both ways, the COM-port option on our side and suppress-go-ahead
    // on theirs.
    OptionState m_ourBinary = OptionState::WantYes;
    OptionState m_ourSuppressGoAhead = OptionState::No;
    OptionState m_ourComPort = OptionState::WantYes;
    OptionState m_theirBinary = OptionState::WantYes;
    OptionState m_theirSuppressGoAhead = OptionState::WantYes;

    std::optional<std::uint32_t> m_speed;
    std::optional<std::uint8_t> m_dataBits;
};

}  // namespace orvanic
