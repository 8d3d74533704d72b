/*
 * Tests how identification requests are built, how a device description is taken from own-protocol
 * and Modbus answers, how those answers are checked, and how a refused identification is reported.
 * They also test how answer completion and the count of bytes still to come are judged for each
 * protocol. The helper ownAnswer builds own-protocol answers with a valid checksum for these
 * checks.
 */
#include <gtest/gtest.h>

#include "link/answer_completion.h"
#include "link/crc.h"
#include "link/identification.h"
#include "link/modbus.h"
#include "link/own_protocol.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds an own-protocol answer from a fixed four-byte head, the payload copied as is, the end
// mark 10 03, and a CRC appended low byte first.
Bytes ownAnswer(const std::string& payload)
{
    Bytes frame = {0x10, 0x01, 0x01, 0x01};
    for (char c : payload)
        frame.push_back(static_cast<std::uint8_t>(c));
    frame.push_back(0x10);
    frame.push_back(0x03);
    // The checksum skips the first two bytes; for "12|AB" it covers 01 01, the five payload bytes
    // and 10 03, nine bytes in all.
    const std::uint16_t crc = CRC16Str(std::span(frame).subspan(2));
    frame.push_back(lowByte(crc));
    frame.push_back(highByte(crc));
    return frame;
}

TEST(Identification, Requests)
{
    // The Modbus request is address 1, function 0x11, then its two CRC bytes.
    EXPECT_EQ(identificationRequest(Protocol::Own, 1), (Bytes{0x10, 0x60, 0x01, 0x01, 0x10, 0x01, 0xE0, 0x10, 0x03, 0x4C, 0x37}));
    EXPECT_EQ(identificationRequest(Protocol::Modbus, 1), (Bytes{0x01, 0x11, 0xC0, 0x2C}));
    // The address sits at index 2 of an own request.
    EXPECT_EQ(identificationRequest(Protocol::Own, 0)[2], 0x00);
    EXPECT_EQ(protocolOf(1), Protocol::Modbus);
    EXPECT_EQ(protocolOf(0), Protocol::Own);
}

TEST(Identification, DescriptionFromBothEnvelopes)
{
    EXPECT_EQ(descriptionBytes(Protocol::Own, ownAnswer("12|AB")), "12|AB");
    // Registers carry the first character in the low byte.
    const Bytes modbusAnswer = modbus::frame({0x01, 0x11, 0x04, '2', '1', 'A', '|'});
    // The register pairs '2','1' and 'A','|' are swapped back, giving "12|A".
    EXPECT_EQ(descriptionBytes(Protocol::Modbus, modbusAnswer), "12|A");
}

TEST(Identification, ExampleOverModbusReadsAsOverTheOwnProtocol)
{
    const std::string text = std::string("1234|X-A40 1|W1|V1|T1|\x74\xE0\xA0\xA1|S|\x8E\xA1\xE0\xEB\xA2|")
        + "\x8F\xA5\xE0\xA5\xA3\xE0\xE3\xA7\xAA\xA0|";  // padded to whole registers
    // The byte count is the text length, which the padding keeps even, so text[i + 1] stays in
    // range.
    std::vector<std::uint8_t> body = {0x01, 0x11, static_cast<std::uint8_t>(text.size())};
    for (std::size_t i = 0; i < text.size(); i += 2) {
        body.push_back(static_cast<std::uint8_t>(text[i + 1]));
        body.push_back(static_cast<std::uint8_t>(text[i]));
    }
    const Bytes answer = modbus::frame(body);
    ASSERT_EQ(checkIdentificationAnswer(Protocol::Modbus, answer), AnswerCheck::Good);
    EXPECT_EQ(descriptionBytes(Protocol::Modbus, answer), text);
    // The same text must read identically over both protocols.
    EXPECT_EQ(descriptionBytes(Protocol::Own, ownAnswer(text)), text);
}

TEST(Identification, AnswerChecks)
{
    Bytes good = ownAnswer("1|N|");
    EXPECT_EQ(checkIdentificationAnswer(Protocol::Own, good), AnswerCheck::Good);
    // Flipping the CRC's high byte keeps the length but breaks the checksum.
    good.back() ^= 0xFF;
    EXPECT_EQ(checkIdentificationAnswer(Protocol::Own, good), AnswerCheck::BadChecksum);
    // Head and end mark alone are too short, and a two-byte answer yields an empty description.
    EXPECT_EQ(checkIdentificationAnswer(Protocol::Own, Bytes{0x10, 0x01, 0x10, 0x03}), AnswerCheck::TooShort);
    EXPECT_EQ(descriptionBytes(Protocol::Own, Bytes{0x10, 0x01}), "");

    Bytes modbusGood = modbus::frame({0x01, 0x11, 0x02, 'b', 'a'});
    EXPECT_EQ(checkIdentificationAnswer(Protocol::Modbus, modbusGood), AnswerCheck::Good);
    modbusGood[3] ^= 1;
    EXPECT_EQ(checkIdentificationAnswer(Protocol::Modbus, modbusGood), AnswerCheck::BadChecksum);
    // The four-byte request itself is too short to be an answer.
    EXPECT_EQ(checkIdentificationAnswer(Protocol::Modbus, Bytes{0x01, 0x11, 0xC0, 0x2C}), AnswerCheck::TooShort);
}

// A refused identification names what did answer, so a wrong address or
// protocol is told from a device that does not report itself.
TEST(Identification, WhatAnsweredInsteadOfADescription)
{
    struct Case {
        Protocol protocol;
        Bytes answer;
        std::string told;
    };
    // A function other than 0x11 is reported with its length: 7 body bytes plus 2 CRC bytes give
    // 9.
    const Case cases[] = {
        {Protocol::Modbus, modbus::frame({0x01, 0x91, 0x01}),
         "Ответ прибора: исключение Modbus 0x01 (функция не поддерживается) на функцию 0x11."},
        {Protocol::Modbus, modbus::frame({0x01, 0x91, 0x0C}), "Ответ прибора: исключение Modbus 0x0C на функцию 0x11."},
        {Protocol::Modbus, modbus::frame({0x01, 0x03, 0x04, 0, 1, 0, 2}),
         "Ответ прибора: функция 0x03, ответ из 9 байт вместо описания прибора (функция 0x11)."},
        {Protocol::Own, Bytes{0x10, 0x01, 0x10, 0x03, 0x00}, "Ответ прибора: «нет данных»."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusedIdentificationText(c.protocol, c.answer), c.told);
    }
}

TEST(AnswerCompletion, OwnFrames)
{
    const Bytes whole = ownAnswer("12345678");
    const ExpectedAnswer expected = ExpectedAnswer::own(whole.size());
    // Every proper prefix, the empty one included, must count as incomplete.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(isAnswerComplete(expected, std::span(whole).first(n))) << n;
    EXPECT_TRUE(isAnswerComplete(expected, whole));

    // A payload holding 10 03 and a lucky checksum is not taken for the end
    // before the expected length.
    const Bytes tricky = ownAnswer(std::string("\x10\x03", 2));
    EXPECT_TRUE(isAnswerComplete(ExpectedAnswer::own(tricky.size()), tricky));
    // With 4 more bytes expected, a frame that ends in 10 03 and a valid CRC is still not
    // complete.
    EXPECT_FALSE(isAnswerComplete(ExpectedAnswer::own(tricky.size() + 4), tricky));

    const Bytes noData = ownAnswer(std::string(1, '\0'));
    // 4 head bytes, 1 payload byte, 2 end-mark bytes and 2 CRC bytes make 9.
    ASSERT_EQ(noData.size(), 9u);
    // A no-data answer ends well before the 24 bytes expected.
    EXPECT_TRUE(isAnswerComplete(ExpectedAnswer::own(24), noData));

    Bytes corrupt = whole;
    // Changing a payload byte breaks the CRC, so the frame never completes.
    corrupt[5] ^= 1;
    EXPECT_FALSE(isAnswerComplete(expected, corrupt));
}

TEST(AnswerCompletion, ModbusFrames)
{
    const ExpectedAnswer read = ExpectedAnswer::modbus(modbus::kReadHoldingRegisters);
    // The data holds 10 03, but the Modbus length follows the count byte.
    const Bytes answer = modbus::frame({0x01, 0x03, 0x04, 0x10, 0x03, 0x00, 0x01});
    for (std::size_t n = 0; n < answer.size(); ++n)
        EXPECT_FALSE(isAnswerComplete(read, std::span(answer).first(n))) << n;
    EXPECT_TRUE(isAnswerComplete(read, answer));
    // A five-byte exception answer completes a read.
    EXPECT_TRUE(isAnswerComplete(read, modbus::frame({0x01, 0x83, 0x02})));
    EXPECT_TRUE(isAnswerComplete(ExpectedAnswer::modbus(modbus::kWriteMultipleRegisters),
                                 modbus::frame({0x01, 0x10, 0x00, 0x0A, 0x00, 0x03})));
    // An answer for function 0x04 does not complete a read that expected 0x03.
    EXPECT_FALSE(isAnswerComplete(read, modbus::frame({0x01, 0x04, 0x02, 0x00, 0x00}))) << "another function";
    EXPECT_FALSE(isAnswerComplete(ExpectedAnswer{}, answer)) << "unknown answers end on silence";
}

// A serial read sleeps through the bytes an answer is said still to need,
// so the count must never pass what a whole answer has left to bring, yet
// say something once the answer's length can be known.
TEST(AnswerCompletion, BytesStillToComeStayWithinAnyWholeAnswer)
{
    const ExpectedAnswer read = ExpectedAnswer::modbus(modbus::kReadHoldingRegisters);
    const Bytes ownLong = ownAnswer("12345678901234567890");
    // A no-data answer whose head holds a 0x10, doubled on the line: its end
    // mark comes one byte later.
    const Bytes doubledNoData = {0x10, 0x01, 0x10, 0x10, 0x01, 0x00, 0x10, 0x03, 0x00, 0x00};
    struct Case {
        const char* name;
        ExpectedAnswer expected;
        Bytes whole;
        std::size_t knownAfter;  // bytes after which the rest is known exactly
    };
    const Case cases[] = {
        {"own answer", ExpectedAnswer::own(ownLong.size()), ownLong, 6},
        {"own no-data answer", ExpectedAnswer::own(24), ownAnswer(std::string(1, '\0')), 0},
        {"doubled no-data answer", ExpectedAnswer::ownDoubled(24), doubledNoData, 0},
        {"Modbus answer", read, modbus::frame({0x01, 0x03, 0x06, 0, 1, 0, 2, 0, 3}), 3},
        {"Modbus exception", read, modbus::frame({0x01, 0x83, 0x02}), 2},
    };
    for (const Case& c : cases) {
        // Each frame must first be judged whole, or the bounds below would mean nothing.
        ASSERT_TRUE(isFrameWhole(c.expected, c.whole)) << c.name;
        // n runs up to the whole size, where nothing may be left to come.
        for (std::size_t n = 0; n <= c.whole.size(); ++n) {
            const std::size_t left = bytesStillToCome(c.expected, std::span(c.whole).first(n));
            EXPECT_LE(left, c.whole.size() - n) << c.name << ", after " << n;
            // A knownAfter of 0 skips the exact check, as for both no-data answers.
            if (c.knownAfter != 0 && n >= c.knownAfter) {
                EXPECT_EQ(left, c.whole.size() - n) << c.name << ", after " << n;
            }
        }
    }
    EXPECT_EQ(bytesStillToCome(ExpectedAnswer{}, ownLong), 0u) << "unknown answers tell nothing";
}

}  // namespace
}  // namespace orvanic
