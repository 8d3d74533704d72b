/*
 * Checks the Telnet codec used to reach a serial device server with the COM-port option.
 * telnetEscape and the opening requests are compared with exact byte sequences. TelnetDecoder is
 * fed a server stream and must return three things: the device's bytes, replies for the server,
 * and the speed and data size the server last reported. The same stream must decode identically
 * whether it comes whole, cut once at any offset, byte by byte or as random garbage in pieces, so
 * the decoder has to carry its state across calls to feed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "link/telnet_codec.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;

// IAC starts every command, and a doubled IAC stands for one literal 0xFF byte.
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249, NOP = 241,
                       SE = 240;
// COM is the Telnet COM-port control option; its subnegotiations carry the port's settings.
constexpr std::uint8_t BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, COM = 44;

// Holds everything a decoder yields for one stream, compared as a whole, so a cut run must match
// on data, replies and both acknowledged settings.
struct Decoded {
    Bytes data;
    Bytes replies;
    std::optional<std::uint32_t> speed;
    std::optional<std::uint8_t> dataBits;

    bool operator==(const Decoded&) const = default;
};

// Feeds `stream` to a new decoder cut at the given offsets.
Decoded decode(std::span<const std::uint8_t> stream, const std::vector<std::size_t>& cuts = {})
{
    // One decoder takes every piece, so a command split across pieces must be finished from its
    // kept state. The cuts must rise and stay within the stream: with cuts {3, 7} it feeds [0,3),
    // [3,7), then the rest.
    TelnetDecoder decoder;
    Decoded out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        decoder.feed(stream.subspan(from, cut - from), out.data, out.replies);
        from = cut;
    }
    decoder.feed(stream.subspan(from), out.data, out.replies);
    // Read only after the last feed, so these are the last values reported anywhere in the stream.
    out.speed = decoder.acknowledgedSpeed();
    out.dataBits = decoder.acknowledgedDataBits();
    return out;
}

Decoded decodeByteByByte(std::span<const std::uint8_t> stream)
{
    // Cuts at 1 through size-1 make every feed exactly one byte long.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < stream.size(); ++i)
        cuts.push_back(i);
    return decode(stream, cuts);
}

TEST(TelnetCodec, EscapeDoublesEveryFF)
{
    const struct {
        Bytes data;
        Bytes escaped;
    } cases[] = {
        {{}, {}},
        {{0x01, 0x03, 0x0D, 0x00}, {0x01, 0x03, 0x0D, 0x00}},
        {{0xFF}, {0xFF, 0xFF}},
        {{0x10, 0xFF, 0xFF, 0xFE}, {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(telnetEscape(c.data), c.escaped);
}

TEST(TelnetCodec, OpeningAsksForTheOptionsAndThenSetsThePort)
{
    // The opening offers COM-port control and binary, and asks the server for binary and
    // suppress-go-ahead.
    EXPECT_EQ(telnetOptionRequests(), Bytes({IAC, WILL, COM, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, DO, SGA}));
    const Bytes rest = {IAC, SB, COM, 3, 1, IAC, SE,   // no parity
                        IAC, SB, COM, 4, 1, IAC, SE,   // one stop bit
                        IAC, SB, COM, 5, 1, IAC, SE};  // no flow control
    // The speed goes out as four bytes, high byte first: 9600 = 0x00002580 gives 00 00 25 80, and
    // 115200 = 0x0001C200 gives 00 01 C2 00. Each 0xFF inside the value is doubled, which is why
    // the 0xFFFF case has two extra bytes.
    const struct {
        std::uint32_t speed;
        int dataBits;
        Bytes speedAndSize;
    } cases[] = {
        {9600, 8, {IAC, SB, COM, 1, 0x00, 0x00, 0x25, 0x80, IAC, SE, IAC, SB, COM, 2, 8, IAC, SE}},
        {115200, 7, {IAC, SB, COM, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE, IAC, SB, COM, 2, 7, IAC, SE}},
        {0x0000FFFF, 8, {IAC, SB, COM, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, IAC, SE, IAC, SB, COM, 2, 8, IAC, SE}},
        // No speed and odd data bits ask for the port's own values instead.
        {0, 9, {IAC, SB, COM, 1, 0x00, 0x00, 0x00, 0x00, IAC, SE, IAC, SB, COM, 2, 0, IAC, SE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Bytes expected = c.speedAndSize;
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(telnetPortSettings(c.speed, c.dataBits), expected);
    }
}

// A server's answer to the opening with the device's bytes in between.
const Bytes kServerStream = {
    IAC, DO, COM, IAC, WILL, BINARY, IAC, WILL, SGA, IAC, DO, BINARY,
    0x01, 0x03,
    IAC, SB, COM, 101, 0x00, 0x00, 0x25, 0x80, IAC, SE,
    0x02, IAC, IAC, 0x03,
    IAC, NOP,
    IAC, DO, TTYPE,
    0x0D, 0x00,
    IAC, SB, COM, 107, IAC, IAC, 0x10, IAC, SE,  // modem state
    IAC, WILL, ECHO,
    IAC, SB, COM, 102, 8, IAC, SE,
    0x04, IAC, GA,
    IAC, SB, COM, 101, 0x00, 0x00, IAC, IAC, IAC, IAC, IAC, SE,
    0x05, 0xFE,
};

TEST(TelnetCodec, DecodingStripsCommandsWhereverTheStreamIsCut)
{
    const Decoded whole = decode(kServerStream);
    // IAC IAC gives one 0xFF, and 0x0D 0x00 passes through unchanged. Commands, NOP, GA and whole
    // subnegotiations are removed.
    EXPECT_EQ(whole.data, (Bytes{0x01, 0x03, 0x02, 0xFF, 0x03, 0x0D, 0x00, 0x04, 0x05, 0xFE}));
    // Only the TTYPE request and the ECHO offer are refused. The DO and WILL for COM, binary and
    // SGA confirm what the opening asked, so they need no answer.
    EXPECT_EQ(whole.replies, (Bytes{IAC, WONT, TTYPE, IAC, DONT, ECHO}));
    // The second speed report, 00 00 FF FF with each FF doubled, replaces the earlier 9600.
    EXPECT_EQ(whole.speed, 0x0000FFFFu) << "the last speed reported";
    EXPECT_EQ(whole.dataBits, 8);

    // Cutting at every offset also splits IAC pairs and subnegotiations in the middle.
    for (std::size_t cut = 1; cut < kServerStream.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(decode(kServerStream, {cut}), whole);
    }
    EXPECT_EQ(decodeByteByByte(kServerStream), whole);
}

TEST(TelnetCodec, AnswersOnlyRequestsThatChangeAnOption)
{
    // A repeated request for an option that is already on gets no second reply, and a withdrawal
    // of an option that was on is acknowledged.
    const struct {
        const char* what;
        Bytes stream;
        Bytes replies;
        bool comPortRefused;
    } cases[] = {
        {"unknown option asked of us", {IAC, DO, TTYPE}, {IAC, WONT, TTYPE}, false},
        {"unknown option offered", {IAC, WILL, TTYPE}, {IAC, DONT, TTYPE}, false},
        {"refusals of what is off", {IAC, DONT, TTYPE, IAC, WONT, ECHO}, {}, false},
        {"confirmations of the opening",
         {IAC, DO, COM, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, WILL, SGA, IAC, DO, COM},
         {},
         false},
        {"suppress-go-ahead asked of us, then again", {IAC, DO, SGA, IAC, DO, SGA}, {IAC, WILL, SGA}, false},
        {"binary withdrawn once on", {IAC, WILL, BINARY, IAC, WONT, BINARY}, {IAC, DONT, BINARY}, false},
        {"binary refused, later offered", {IAC, WONT, BINARY, IAC, WILL, BINARY}, {IAC, DO, BINARY}, false},
        {"COM-port option refused", {IAC, DONT, COM}, {}, true},
        {"COM-port option taken back", {IAC, DO, COM, IAC, DONT, COM}, {IAC, WONT, COM}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetDecoder decoder;
        Bytes data;
        Bytes replies;
        decoder.feed(c.stream, data, replies);
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(replies, c.replies);
        // Both a plain refusal and a withdrawal of the COM-port option count as refused.
        EXPECT_EQ(decoder.comPortRefused(), c.comPortRefused);
    }
}

TEST(TelnetCodec, MalformedSubnegotiationsLoseNoData)
{
    // The 10000-byte body drops the speed report, but the 0x01 after SE still arrives as data.
    Bytes oversize = {IAC, SB, COM, 101, 0x00, 0x00, 0x25, 0x80};
    oversize.insert(oversize.end(), 10000, 0x55);
    oversize.insert(oversize.end(), {IAC, SE, 0x01});
    EXPECT_EQ(decode(oversize), (Decoded{{0x01}, {}, std::nullopt, std::nullopt}));

    // The end of a subnegotiation lost: the next command ends it.
    const Bytes unended = {IAC, SB, COM, 102, 8, IAC, WILL, TTYPE, 0x02};
    // WILL TTYPE ends the unfinished subnegotiation and is answered, and its data-size 8 is never
    // taken.
    EXPECT_EQ(decode(unended), (Decoded{{0x02}, {IAC, DONT, TTYPE}, std::nullopt, std::nullopt}));
}

TEST(TelnetCodec, GarbageDecodesTheSameInAnyChunks)
{
    // A fixed seed makes any failure repeat.
    std::mt19937 random(2217);
    // Mostly command bytes and option codes, so that every state is reached often.
    const std::uint8_t common[] = {IAC, IAC, IAC, SB, SE, WILL, WONT, DO, DONT, COM, BINARY, SGA, 101, 102};
    // There are 16 outcomes: 14 pick from common, where IAC is listed three times, and 2 pick any
    // byte.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(common) + 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    Bytes garbage;
    for (int i = 0; i < 20000; ++i) {
        const std::size_t r = pick(random);
        garbage.push_back(r < std::size(common) ? common[r] : static_cast<std::uint8_t>(anyByte(random)));
    }
    const Decoded whole = decode(garbage);
    // Decoding can drop bytes or merge doubled IACs, but it never adds data.
    EXPECT_LE(whole.data.size(), garbage.size());
    EXPECT_EQ(decodeByteByByte(garbage), whole);
    // Fibonacci offsets give pieces of steadily growing size.
    EXPECT_EQ(decode(garbage, {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181, 6765}),
              whole);
}

}  // namespace
}  // namespace orvanic
