/*
 * Checks how Modbus RTU frames map to MBAP frames for modbus-tcp. mbapRequest turns an RTU request
 * into an MBAP one. MbapAnswerReader takes a byte stream fed in arbitrary pieces and appends the
 * awaited answer to a buffer as an RTU frame with a checksum. Before each request the reader must
 * be told, through expect, which transaction it awaits. Frames with another transaction are
 * dropped, a bad header ends the stream until the next expect, and reset forgets both the
 * expectation and the bytes kept in received.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "link/crc.h"
#include "link/mbap.h"
#include "link/modbus.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in order, so that several frames can arrive as one stream.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Unit 17's answer to a read of two registers, 0x0001 and 0xFF02.
const Bytes kAnswerRtu = {0x11, 0x03, 0x04, 0x00, 0x01, 0xFF, 0x02, 0x7A, 0x03};
const Bytes kAnswerUnitAndPdu(kAnswerRtu.begin(), kAnswerRtu.end() - 2);
// The same answer under MBAP: transaction 7, protocol 0, and length 7 for the unit id and the six
// PDU bytes, with no checksum.
const Bytes kAnswerMbap = {0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x11, 0x03, 0x04, 0x00, 0x01, 0xFF, 0x02};
// Transaction 6, one before the awaited 7, stands for an answer to an earlier request.
const Bytes kLateMbap = {0x00, 0x06, 0x00, 0x00, 0x00, 0x07, 0x11, 0x03, 0x04, 0x00, 0x09, 0x00, 0x09};

// Feeds the stream in pieces split at the absolute offsets in cuts, which must rise and not pass
// the stream's size. With cuts {3, 5}, the reader gets bytes 0–2, then 3–4, then the rest.
Bytes read(MbapAnswerReader& reader, std::span<const std::uint8_t> stream, const std::vector<std::size_t>& cuts)
{
    Bytes rtu;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        reader.feed(stream.subspan(from, cut - from), rtu);
        from = cut;
    }
    reader.feed(stream.subspan(from), rtu);
    return rtu;
}

// Awaits transaction 7, the one in kAnswerMbap.
Bytes readAnswer(std::span<const std::uint8_t> stream, const std::vector<std::size_t>& cuts = {})
{
    MbapAnswerReader reader;
    reader.expect(7);
    return read(reader, stream, cuts);
}

TEST(Mbap, RequestDropsTheChecksumAndCarriesTheTransaction)
{
    const Bytes read14 = modbus::readHoldingRegisters(17, 0, 14);
    // The RTU frame is eight bytes, so the MBAP length is 6: the unit id and the PDU, with the two
    // checksum bytes dropped.
    ASSERT_EQ(read14, (Bytes{0x11, 0x03, 0x00, 0x00, 0x00, 0x0E, 0xC6, 0x9E}));
    const struct {
        Bytes rtu;
        std::uint16_t transaction;
        Bytes mbap;
    } cases[] = {
        {read14, 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x11, 0x03, 0x00, 0x00, 0x00, 0x0E}},
        {read14, 0xFFFF, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x06, 0x11, 0x03, 0x00, 0x00, 0x00, 0x0E}},
        {read14, 0x1234, {0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x11, 0x03, 0x00, 0x00, 0x00, 0x0E}},
        {{0x01, 0x11, 0xC0, 0x2C}, 1, {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x11}},
        // No function code, or a PDU over 253 bytes: nothing to send.
        {{}, 1, {}},
        {{0x01, 0xC0, 0x2C}, 1, {}},
        {Bytes(1 + 254 + 2, 0x10), 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtu.size());
        EXPECT_EQ(mbapRequest(c.rtu, c.transaction), c.mbap);
    }
    // A PDU of exactly 253 bytes still goes out: six header bytes, the unit id, then the PDU.
    EXPECT_EQ(mbapRequest(Bytes(1 + 253 + 2, 0x10), 1).size(), 7u + 253u);
}

TEST(Mbap, AnswerBecomesRtuWhereverTheStreamIsCut)
{
    ASSERT_TRUE(modbus::checksumMatches(kAnswerRtu));
    EXPECT_EQ(readAnswer(kAnswerMbap), kAnswerRtu);
    std::vector<std::size_t> everyByte;
    // Each single split, and then every byte fed on its own, must give the same frame.
    for (std::size_t cut = 1; cut < kAnswerMbap.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(readAnswer(kAnswerMbap, {cut}), kAnswerRtu);
        everyByte.push_back(cut);
    }
    EXPECT_EQ(readAnswer(kAnswerMbap, everyByte), kAnswerRtu);
}

TEST(Mbap, WhichFramesAreDelivered)
{
    const struct {
        const char* what;
        Bytes stream;
        Bytes unitAndPdu;  // empty: nothing delivered
        bool checksumGood;
    } cases[] = {
        {"a late answer, then the one awaited", concat({kLateMbap, kAnswerMbap}), kAnswerUnitAndPdu, true},
        {"the answer repeated", concat({kAnswerMbap, kAnswerMbap}), kAnswerUnitAndPdu, true},
        {"an exception answer", {0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x11, 0x83, 0x02}, {0x11, 0x83, 0x02}, true},
        {"a late answer only", kLateMbap, {}, true},
        {"a header only", {0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x11}, {}, true},
        {"a frame cut short", {0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x11, 0x03, 0x04, 0x00}, {}, true},
        {"a length no bytes fill",
         {0x00, 0x07, 0x00, 0x00, 0x00, 0xFE, 0x11, 0x03, 0x04, 0x00, 0x01, 0xFF, 0x02},
         {},
         true},
        {"another protocol id, then a good frame",
         concat({{0x00, 0x07, 0x00, 0x01, 0x00, 0x07, 0x11, 0x03, 0x04, 0x00, 0x01, 0xFF, 0x02}, kAnswerMbap}),
         concat({kAnswerUnitAndPdu, kAnswerMbap}),
         false},
        {"length 1", {0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x11, 0x03}, {0x11, 0x03}, false},
        {"length 255", {0x00, 0x07, 0x00, 0x00, 0x00, 0xFF, 0x11, 0x03}, {0x11, 0x03}, false},
        {"length 0, nothing after", {0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x11}, {0x11}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes rtu = readAnswer(c.stream);
        if (c.unitAndPdu.empty()) {
            EXPECT_TRUE(rtu.empty());
            continue;
        }
        // A bad header is handed on as the bytes after it plus two checksum bytes that do not
        // match, so the caller sees a garbled answer rather than none. For protocol id 1, that
        // includes the whole good frame that follows it in the same feed.
        ASSERT_EQ(rtu.size(), c.unitAndPdu.size() + 2);
        EXPECT_EQ(Bytes(rtu.begin(), rtu.end() - 2), c.unitAndPdu);
        EXPECT_EQ(modbus::checksumMatches(rtu), c.checksumGood);
    }
}

TEST(Mbap, BadHeaderGivesUpTheStreamUntilTheNextRequest)
{
    MbapAnswerReader reader;
    reader.expect(7);
    // Length 0x0300 is past any PDU, so this header is bad.
    const Bytes bad = {0x00, 0x07, 0x00, 0x00, 0x03, 0x00, 0x11, 0x03};
    EXPECT_FALSE(modbus::checksumMatches(read(reader, bad, {})));
    // The rest of that stream, still coming when the next request goes out,
    // must not be taken for the start of its answer.
    EXPECT_TRUE(read(reader, Bytes{0x04, 0x00, 0x01}, {}).empty());
    // Only a new expect takes the stream up again.
    reader.expect(7);
    EXPECT_EQ(read(reader, kAnswerMbap, {}), kAnswerRtu);
}

TEST(Mbap, LateAnswerSplitAcrossRequestsIsStillDropped)
{
    MbapAnswerReader reader;
    reader.expect(6);
    // Five bytes stop inside the header. The part header survives the next expect, and the late
    // frame, finished by the next feed, is still dropped as transaction 6.
    EXPECT_TRUE(read(reader, std::span(kLateMbap).first(5), {}).empty());
    reader.expect(7);
    EXPECT_EQ(read(reader, concat({Bytes(kLateMbap.begin() + 5, kLateMbap.end()), kAnswerMbap}), {3}), kAnswerRtu);
}

TEST(Mbap, ResetForgetsPartFramesAndReceivedBytes)
{
    MbapAnswerReader reader;
    reader.expect(6);
    // Nine of thirteen bytes arrive, with a cut inside the header: no frame completes, yet
    // received keeps every byte fed.
    EXPECT_TRUE(read(reader, std::span(kLateMbap).first(9), {4}).empty());
    EXPECT_EQ(Bytes(reader.received().begin(), reader.received().end()),
              Bytes(kLateMbap.begin(), kLateMbap.begin() + 9));

    reader.reset();
    EXPECT_TRUE(reader.received().empty());
    // After reset no transaction is awaited, so even the right frame is not delivered.
    EXPECT_TRUE(read(reader, kAnswerMbap, {}).empty()) << "nothing is expected after a reset";
    reader.expect(7);
    EXPECT_EQ(read(reader, kAnswerMbap, {}), kAnswerRtu);
    // The frame fed while nothing was expected is not among the received bytes.
    EXPECT_EQ(Bytes(reader.received().begin(), reader.received().end()), kAnswerMbap);
}

TEST(Mbap, ReceivedBytesAreCapped)
{
    MbapAnswerReader reader;
    reader.expect(1);
    Bytes rtu;
    Bytes lateFrames;
    // Sixty late frames, 780 bytes, are fed twice, and none of them is awaited.
    for (int i = 0; i < 60; ++i)
        lateFrames.insert(lateFrames.end(), kLateMbap.begin(), kLateMbap.end());
    reader.feed(lateFrames, rtu);
    reader.feed(lateFrames, rtu);
    EXPECT_TRUE(rtu.empty());
    // Received stops growing at the cap and keeps the earliest bytes.
    ASSERT_EQ(reader.received().size(), mbap::kReceivedCapacity);
    EXPECT_TRUE(std::equal(reader.received().begin(), reader.received().end(), lateFrames.begin()));
}

}  // namespace
}  // namespace orvanic
