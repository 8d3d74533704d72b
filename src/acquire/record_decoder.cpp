/*
 * Turns the values of a record answer into column texts. Own answers hold 4-byte values least
 * significant byte first, and Modbus ones hold two registers with the low half first. Fields go
 * through fieldText, which decodes time counters and converts energy fields to Гкал when the
 * context asks; the status goes through statusText.
 */
#include "acquire/record_decoder.h"

#include <array>
#include <cstring>

#include "acquire/energy_unit.h"
#include "acquire/value_texts.h"
#include "link/value_codec.h"

namespace orvanic {
namespace {

bool isEnergyField(const ShortText& name)
{
    const std::string& bytes = name.cp1251();
    return !bytes.empty() && (bytes[0] == 'H' || bytes[0] == 'W');
}

std::int32_t littleEndianInt(std::span<const std::uint8_t> b)
{
    // The value is assembled unsigned and then copied bit for bit into a signed one, so bytes FF
    // FF FF FF give -1.
    const std::uint32_t u = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

std::string statusText(float value, const RecordContext& context)
{
    if (value == 0.0f)
        return {};
    // A zero status leaves the cell empty. A value that is no counter is shown as a plain number,
    // and a counter is decoded against the first CountStatus status entries.
    if (!isCounterValue(value))
        return numberText(value, context.decimalSeparator);
    const DeviceLayout& d = context.description;
    return StatusDecode(value, std::span(d.StructStatus).first(d.CountStatus));
}

std::string fieldText(float value, const ShortText& name, const RecordContext& context)
{
    if (isTimeCounterField(name))
        return isCounterValue(value) ? TimeDecode(value) : numberText(value, context.decimalSeparator);
    // Time counters have already returned above, so only other fields starting with H or W are
    // converted.
    if (context.devTypeEnergy == 1 && isEnergyField(name))
        value = gigacalories(value);
    return numberText(value, context.decimalSeparator);
}

std::size_t statusPosition(std::uint8_t countFields)
{
    // The status takes the last value slot: with CountFields 5 the fields fill texts[1] to
    // texts[3] and the status fills texts[4]. Fewer than two fields leave only the status.
    return countFields >= 2 ? countFields - 2u : 0u;
}

}  // namespace

bool isTimeCounterField(const ShortText& name)
{
    static const auto kNames = [] {
        std::array<ShortText, kTimeCounterFields.size()> names{};
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = ShortText::fromUtf8(kTimeCounterFields[i]);
        return names;
    }();
    for (const ShortText& n : kNames) {
        if (n == name)
            return true;
    }
    return false;
}

void decodeOwnRecord(std::span<const std::uint8_t> answer, const RecordContext& context, RowTexts& texts)
{
    const DeviceLayout& d = context.description;
    const std::size_t k = statusPosition(d.CountFields);
    for (std::size_t j = 0; j < k; ++j) {
        const auto b = answer.subspan(4 + 4 * j, 4);
        const ShortText& name = d.NameFields[j + 1];
        // In own answers a time counter is an integer count, not a float.
        if (isTimeCounterField(name))
            texts[j + 1] = TimeDecode(static_cast<float>(littleEndianInt(b)));
        else
            texts[j + 1] = fieldText(DecodeFloat(b[3], b[2], b[1], b[0]), name, context);
    }
    texts[k + 1] = statusText(static_cast<float>(littleEndianInt(answer.subspan(4 + 4 * k, 4))), context);
}

void decodeModbusRecord(std::span<const std::uint8_t> answer, const RecordContext& context, RowTexts& texts)
{
    const DeviceLayout& d = context.description;
    auto value = [&](std::size_t k) {
        const auto b = answer.subspan(3 + 4 * k, 4);
        // The low register comes first on the wire, so the two words are swapped before decoding.
        return DecodeFloat(b[2], b[3], b[0], b[1]);
    };
    const std::size_t k = statusPosition(d.CountFields);
    for (std::size_t j = 0; j < k; ++j)
        texts[j + 1] = fieldText(value(j), d.NameFields[j + 1], context);
    texts[k + 1] = statusText(value(k), context);
    // Fewer than two fields ask for fewer values than the two extra columns
    // read: a value the answer does not hold leaves its column as it was.
    const std::size_t present = (answer.size() - 5) / 4;
    // With CountFields 1 the request asks for 4 registers, so present is 2: the status fills
    // texts[1], value(1) fills texts[2], and value(2) is not read.
    for (std::size_t extra = k + 1; extra <= k + 2 && extra < present; ++extra)
        texts[extra + 1] = numberText(value(extra), context.decimalSeparator);
}

}  // namespace orvanic
