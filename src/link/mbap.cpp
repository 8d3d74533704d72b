#include "link/mbap.h"

#include <algorithm>

#include "link/crc.h"

namespace orvanic {
namespace {

using namespace mbap;

// Unit id and function code before the data, two checksum bytes after it.
constexpr std::size_t kMinRtuFrame = 4;
constexpr std::size_t kMaxPdu = kMaxLength - 1;

std::uint16_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint16_t headerLength(std::span<const std::uint8_t> frame)
{
    return bigEndian(frame, 4);
}

// The whole frame a header announces: the length counts from the unit id on.
std::size_t frameSize(std::span<const std::uint8_t> frame)
{
    return kHeaderLength - 1 + headerLength(frame);
}

void appendRtu(std::vector<std::uint8_t>& rtu, std::span<const std::uint8_t> unitAndPdu, bool spoilChecksum)
{
    std::uint16_t crc = CRC16Buf(unitAndPdu);
    if (spoilChecksum)
        crc = static_cast<std::uint16_t>(~crc);
    rtu.insert(rtu.end(), unitAndPdu.begin(), unitAndPdu.end());
    rtu.push_back(lowByte(crc));
    rtu.push_back(highByte(crc));
}

}  // namespace

std::vector<std::uint8_t> mbapRequest(std::span<const std::uint8_t> rtuFrame, std::uint16_t transactionId)
{
    if (rtuFrame.size() < kMinRtuFrame || rtuFrame.size() - 3 > kMaxPdu)
        return {};
    const auto unitAndPdu = rtuFrame.first(rtuFrame.size() - 2);
    const auto length = static_cast<std::uint16_t>(unitAndPdu.size());
    std::vector<std::uint8_t> out = {highByte(transactionId), lowByte(transactionId), 0, 0,
                                     highByte(length), lowByte(length)};
    out.insert(out.end(), unitAndPdu.begin(), unitAndPdu.end());
    return out;
}

void MbapAnswerReader::expect(std::uint16_t transactionId)
{
    m_expected = transactionId;
    m_received.clear();
    m_unframed = false;
}

void MbapAnswerReader::reset()
{
    m_expected.reset();
    m_frame.clear();
    m_received.clear();
    m_unframed = false;
}

void MbapAnswerReader::feed(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& rtu)
{
    const std::size_t keep = std::min(input.size(), kReceivedCapacity - m_received.size());
    m_received.insert(m_received.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(keep));
    if (m_unframed)
        return;

    // Only as many bytes are taken at a time as the frame still lacks, so
    // the buffer never holds more than one frame.
    while (!input.empty()) {
        const std::size_t whole = m_frame.size() < kHeaderLength ? kHeaderLength : frameSize(m_frame);
        const std::size_t take = std::min(whole - m_frame.size(), input.size());
        m_frame.insert(m_frame.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(take));
        input = input.subspan(take);
        if (m_frame.size() == kHeaderLength) {
            const std::uint16_t length = headerLength(m_frame);
            if (bigEndian(m_frame, 2) != 0 || length < kMinLength || length > kMaxLength) {
                badHeader(input, rtu);
                return;
            }
        }
        if (m_frame.size() > kHeaderLength && m_frame.size() == frameSize(m_frame))
            frameEnded(rtu);
    }
}

void MbapAnswerReader::frameEnded(std::vector<std::uint8_t>& rtu)
{
    if (m_expected && bigEndian(m_frame, 0) == *m_expected) {
        appendRtu(rtu, std::span(m_frame).subspan(kHeaderLength - 1), false);
        // One answer per request: a repeat of it is dropped like a late one.
        m_expected.reset();
    }
    m_frame.clear();
}

// Whatever follows such a header cannot be framed, so the answer is reported
// as garbled and the stream is given up until the next request.
void MbapAnswerReader::badHeader(std::span<const std::uint8_t> rest, std::vector<std::uint8_t>& rtu)
{
    if (m_expected) {
        std::vector<std::uint8_t> unitAndPdu = {m_frame[kHeaderLength - 1]};
        const auto pdu = rest.first(std::min(rest.size(), kMaxPdu));
        unitAndPdu.insert(unitAndPdu.end(), pdu.begin(), pdu.end());
        appendRtu(rtu, unitAndPdu, true);
        m_expected.reset();
    }
    m_frame.clear();
    m_unframed = true;
}

}  // namespace orvanic
