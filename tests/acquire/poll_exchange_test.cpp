/*
 * Tests how polls become request frames and how device answers become table rows, for both the own
 * framed protocol and Modbus. The helpers build answers the way a device would. exampleDevice
 * gives a six-column layout with two status names. putFloat and putInt write values in each
 * protocol's byte order. ownFrame and modbus::frame wrap a payload with its checksum. decode runs
 * decodePollAnswer on a row already holding "previous" and "kept", so each test can see which
 * cells an answer replaced and which an error row left alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "acquire/poll_exchange.h"
#include "link/crc.h"
#include "link/modbus.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The default energy column is named with a ГДж unit. The gigacalorie test passes other names to
// see which columns get scaled. Each field is appended through CountFields++, so CountFields ends
// at 6 and the date is column 0.
DeviceLayout exampleDevice(const char* energyField = "W1 [ГДж]")
{
    DeviceLayout d;
    const char* fields[] = {"Дата и время", energyField, "V1 [м3]", "T1 [°С]", "tраб", "Статус"};
    for (const char* f : fields)
        d.NameFields[d.CountFields++] = ShortText::fromUtf8(f);
    d.StructStatus[0] = ShortText::fromUtf8("Обрыв");
    d.StructStatus[1] = ShortText::fromUtf8("Перегрузка");
    // The decoded rows show that status 2 gives only the second name and status 3 gives both, so
    // the names act as bits 0 and 1 in this order.
    d.CountStatus = 2;
    return d;
}

// For 1.0f the bits are 0x3F800000, so b0..b3 are 3F 80 00 00. In Modbus order this is written 00
// 00 3F 80, low word first with each word high byte first; in own order it is 00 00 80 3F,
// little-endian.
void putFloat(Bytes& out, float v, bool modbusOrder)
{
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    const auto b0 = static_cast<std::uint8_t>(u >> 24), b1 = static_cast<std::uint8_t>(u >> 16);
    const auto b2 = static_cast<std::uint8_t>(u >> 8), b3 = static_cast<std::uint8_t>(u);
    if (modbusOrder)
        out.insert(out.end(), {b2, b3, b0, b1});
    else
        out.insert(out.end(), {b3, b2, b1, b0});
}

// Little-endian two's complement; for example, 12345 = 0x3039 is written as 39 30 00 00.
void putInt(Bytes& out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    out.insert(out.end(), {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)});
}

Bytes ownFrame(const Bytes& payload)
{
    Bytes f = {0x10, 0x01, 0x01, 0x01};
    for (std::uint8_t b : payload)
        f.push_back(b);
    f.insert(f.end(), {0x10, 0x03});
    // The checksum skips the first two header bytes and covers everything from the third byte
    // through the 0x10 0x03 trailer. It is stored low byte first.
    const std::uint16_t crc = CRC16Str(std::span(f).subspan(2));
    f.insert(f.end(), {lowByte(crc), highByte(crc)});
    return f;
}

// W1, V1, T1 as floats, tраб as a counter, then the status.
Bytes ownAnswer(float w, std::int32_t work, std::int32_t status)
{
    // The payload is 20 bytes: three floats, the work counter and the status. The "one value
    // short" case uses 16 bytes.
    Bytes p;
    putFloat(p, w, false);
    putFloat(p, 12.5f, false);
    putFloat(p, 0.1f, false);
    putInt(p, work);
    putInt(p, status);
    return ownFrame(p);
}

Bytes modbusAnswer(float w, float work, float status, int values = 7)
{
    // Address 1, function 3, then a byte count of 4 per value. Passing fewer than seven values
    // drops them from the end, which leaves the extra columns 14 and 3 unfilled.
    Bytes body = {0x01, 0x03, static_cast<std::uint8_t>(4 * values)};
    const float all[] = {w, 12.5f, 0.1f, work, status, 14.0f, 3.0f};
    for (int i = 0; i < values; ++i)
        putFloat(body, all[i], true);
    return modbus::frame(body);
}

struct Decoded {
    RowKind kind;
    RowTexts texts;
};

Decoded decode(Protocol protocol, const Bytes& answer, std::uint8_t energy = 0, const DeviceLayout& d = exampleDevice())
{
    // Cells 0 and 1 are seeded so a row that is not replaced shows as "previous"/"kept". An energy
    // of 0 leaves values unscaled; the gigacalorie test passes 1 to scale them.
    Decoded out{RowKind::Data, {}};
    out.texts[0] = "previous";
    out.texts[1] = "kept";
    out.kind = decodePollAnswer(protocol, answer, RecordContext{d, energy, ","}, "10.12.2026 20:45:12", out.texts);
    return out;
}

TEST(PollRequests, BothKindsBothProtocols)
{
    // The two kinds differ only in one command byte (own) or start register (Modbus), and
    // therefore in the trailing checksum. The meaning of the arguments 1 and 5 is left to
    // pollRequest.
    EXPECT_EQ(pollRequest(Protocol::Own, PollKind::Current, 1, 5), (Bytes{0x10, 0x60, 1, 1, 0x10, 0x01, 0x0B, 0x10, 0x03, 0x3C, 0x03}));
    EXPECT_EQ(pollRequest(Protocol::Own, PollKind::Screen, 1, 5), (Bytes{0x10, 0x60, 1, 1, 0x10, 0x01, 0x0C, 0x10, 0x03, 0x8D, 0xC2}));
    EXPECT_EQ(pollRequest(Protocol::Modbus, PollKind::Current, 1, 5), (Bytes{0x01, 0x03, 0x00, 0x64, 0x00, 0x0C, 0x04, 0x10}));
    EXPECT_EQ(pollRequest(Protocol::Modbus, PollKind::Screen, 1, 5), (Bytes{0x01, 0x03, 0x00, 0x14, 0x00, 0x0C, 0x05, 0xCB}));
}

TEST(PollAnswers, DataRowsOfBothProtocols)
{
    // The counter 12345 is shown as 12345 × 10 s = 123450 s = 34:17:30. 0.1f is widened to double
    // and printed to 15 significant digits with the comma separator. Status 2 selects only the
    // second name.
    const Decoded own = decode(Protocol::Own, ownAnswer(100.0f, 12345, 2));
    ASSERT_EQ(own.kind, RowKind::Data);
    EXPECT_EQ(own.texts[0], "10.12.2026 20:45:12");
    EXPECT_EQ((std::vector<std::string>(own.texts.begin() + 1, own.texts.begin() + 6)),
              (std::vector<std::string>{"100", "12,5", "0,100000001490116", "34:17:30", "Перегрузка"}));

    // Modbus carries the status as a float. 3.0 sets both bits, so the names are joined with ", ".
    // The extra values 14 and 3 fill columns 6 and 7.
    const Decoded modbus = decode(Protocol::Modbus, modbusAnswer(100.0f, 12345.0f, 3.0f));
    ASSERT_EQ(modbus.kind, RowKind::Data);
    EXPECT_EQ((std::vector<std::string>(modbus.texts.begin() + 1, modbus.texts.begin() + 8)),
              (std::vector<std::string>{"100", "12,5", "0,100000001490116", "34:17:30", "Обрыв, Перегрузка", "14", "3"}));

    // A longer own answer is read from the front.
    Bytes longer = ownAnswer(1.0f, 0, 0);
    // Four extra bytes go in just before the 0x10 0x03 trailer. The checksum is then recomputed
    // over byte 2 through the trailer, so only the length differs and the excess must be ignored.
    longer.insert(longer.end() - 4, {1, 2, 3, 4});
    const std::uint16_t crc = CRC16Str(std::span(longer).subspan(2, longer.size() - 4));
    longer[longer.size() - 2] = lowByte(crc);
    longer[longer.size() - 1] = highByte(crc);
    EXPECT_EQ(decode(Protocol::Own, longer).kind, RowKind::Data);
}

// The product is rounded once from double: the values below, but for 100,
// show another last digit when the factor is rounded to a single first.
TEST(PollAnswers, GigacaloriesScaleOnlyEnergyFields)
{
    // Each pair is an input in ГДж and the expected text after scaling, printed to 15 significant
    // digits. The -1000 case checks that the sign carries through the scaling.
    const std::pair<float, const char*> cases[] = {
        {100.0f, "23,8845996856689"}, {1000.0f, "238,845993041992"}, {10.0f, "2,38845992088318"},
        {5.0f, "1,19422996044159"},   {250.0f, "59,711498260498"},   {-1000.0f, "-238,845993041992"},
    };
    // Both an H and a W column with a Гкал unit are scaled, through either protocol.
    for (const char* field : {"H1 [Гкал]", "W1 [Гкал]"}) {
        const DeviceLayout d = exampleDevice(field);
        for (const auto& [gj, text] : cases) {
            EXPECT_EQ(decode(Protocol::Own, ownAnswer(gj, 0, 0), 1, d).texts[1], text) << field << " " << gj;
            EXPECT_EQ(decode(Protocol::Modbus, modbusAnswer(gj, 0, 0), 1, d).texts[1], text) << field << " " << gj;
        }
    }
    // With scaling on and the default layout, the volume column and the extra column stay as sent.
    // A counter of 360 shows as 3600 s = 01:00:00.
    const Decoded scaled = decode(Protocol::Modbus, modbusAnswer(100.0f, 360.0f, 0), 1);
    EXPECT_EQ(scaled.texts[2], "12,5") << "V fields are not energy";
    EXPECT_EQ(scaled.texts[4], "01:00:00");
    EXPECT_EQ(scaled.texts[6], "14") << "the extra columns are never scaled";
    // With energy 0, even a gigacalorie-scalable value is printed as sent.
    EXPECT_EQ(decode(Protocol::Own, ownAnswer(100.0f, 0, 0), 0).texts[1], "100");
}

TEST(PollAnswers, ErrorRows)
{
    struct Case {
        const char* name;
        Protocol protocol;
        Bytes answer;
        RowKind kind;
        std::string caption;
    };
    Bytes badCrc = ownAnswer(1.0f, 1, 0);
    // Inverting the last byte (the checksum's high byte) makes the checksum fail.
    badCrc.back() ^= 0xFF;
    Bytes modbusBadCrc = modbusAnswer(1.0f, 1.0f, 0.0f);
    // Flipping a bit of the first value byte leaves the stored checksum stale.
    modbusBadCrc[4] ^= 0x01;
    Bytes lyingCount = modbusAnswer(1.0f, 1.0f, 0.0f, 3);
    lyingCount[2] = 28;  // claims all seven values, carries three
    // Strips the old checksum and frames again, so the checksum matches and only the byte count 28
    // = 4 × 7 is wrong.
    lyingCount = modbus::frame(Bytes(lyingCount.begin(), lyingCount.end() - 2));
    const Case cases[] = {
        {"own checksum", Protocol::Own, badCrc, RowKind::CrcError, "Ошибка CRC"},
        {"own too short", Protocol::Own, Bytes{0x10, 0x01, 0x10, 0x03}, RowKind::CrcError, "Ошибка CRC"},
        {"own empty", Protocol::Own, Bytes{}, RowKind::CrcError, "Ошибка CRC"},
        {"own no data", Protocol::Own, ownFrame({0x00}), RowKind::NoData, " - данные отсутствуют"},
        {"own 9 bytes unmarked", Protocol::Own, [] { Bytes b = ownFrame({0x00}); b[1] = 0x02; b[8] = 0; b[7] = 0;
             // A nine-byte frame: four header bytes, one payload byte, the trailer and the
             // checksum. The second header byte is changed to 0x02 and the checksum over bytes
             // 2..6 is recomputed, so the frame is valid but must leave the row Unchanged with its
             // old caption.
             const std::uint16_t c = CRC16Str(std::span(b).subspan(2, 5)); b[7] = lowByte(c); b[8] = highByte(c); return b; }(),
         RowKind::Unchanged, "previous"},
        {"own one value short", Protocol::Own, ownFrame(Bytes(16, 0)), RowKind::StructureError, " - Ошибка структуры данных"},
        {"modbus checksum", Protocol::Modbus, modbusBadCrc, RowKind::CrcError, "Ошибка CRC"},
        {"modbus too short", Protocol::Modbus, Bytes{0x01, 0x03, 0x00, 0x20}, RowKind::CrcError, "Ошибка CRC"},
        {"modbus one value short", Protocol::Modbus, modbusAnswer(1.0f, 1.0f, 0.0f, 6), RowKind::StructureError, " - Ошибка структуры данных"},
        {"modbus count past the frame", Protocol::Modbus, lyingCount, RowKind::StructureError, " - Ошибка структуры данных"},
        {"modbus exception", Protocol::Modbus, modbus::frame({0x01, 0x83, 0x02}), RowKind::StructureError, " - Ошибка структуры данных"},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.protocol, c.answer);
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(d.texts[0], c.caption) << c.name;
        // Every error kind writes at most the caption cell; the value cells keep what they held.
        EXPECT_EQ(d.texts[1], "kept") << c.name << ": an error row changes no value";
    }
}

TEST(PollAnswers, ModbusCountersBeyondCountingShowAsNumbers)
{
    // Modbus sends time counters and the status word as singles, which may
    // hold anything; no count reaches 10^18.
    struct Case {
        float work, status;
        std::string workText, statusText;
    };
    // Each float goes out as a double with 15 significant digits in E notation, for example -1e19f
    // is held as -9999999980506447872. Neither a time nor status names are formed from it.
    const Case cases[] = {
        {1e30f, 1e20f, "1,00000001504747E30", "1,00000002004088E20"},
        {-1e19f, -3.4e38f, "-9,99999998050645E18", "-3,39999995214436E38"},
    };
    for (const Case& c : cases) {
        const Decoded row = decode(Protocol::Modbus, modbusAnswer(1.0f, c.work, c.status));
        ASSERT_EQ(row.kind, RowKind::Data);
        EXPECT_EQ(row.texts[4], c.workText);
        EXPECT_EQ(row.texts[5], c.statusText);
    }
}

TEST(PollAnswers, ModbusDeviceWithoutFieldsReadsOnlyItsAnswer)
{
    // Only the date column: the poll asks 4 registers, the status and one
    // extra value; the second extra column has nothing to read.
    DeviceLayout d;
    d.NameFields[d.CountFields++] = ShortText::fromUtf8("Дата и время");
    // Byte count 8 means two floats, the status and one extra value. The third column has nothing
    // to read and must keep its old text.
    Bytes body = {0x01, 0x03, 0x08};
    putFloat(body, 0.0f, true);
    putFloat(body, 14.0f, true);
    const Bytes answer = modbus::frame(body);
    // What lies past the answer in the receive buffer must not show.
    Bytes buffer = answer;
    putFloat(buffer, 99.0f, true);
    // Two more floats after the answer stand for stale data in the receive buffer; the span passed
    // below ends at the answer.
    putFloat(buffer, 99.0f, true);

    RowTexts texts{};
    texts[3] = "kept";
    const RecordContext context{d, 0, ","};
    ASSERT_EQ(decodePollAnswer(Protocol::Modbus, std::span(buffer).first(answer.size()), context, "10.12.2026 20:45:12", texts),
              RowKind::Data);
    // With no status names in the layout, status 0 gives an empty cell.
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[2], "14");
    EXPECT_EQ(texts[3], "kept");
}

TEST(TableRows, DataCaptionsAndIcons)
{
    EXPECT_TRUE(isDataRowCaption("10.12.2026 20:45:12", 20));
    // Any text after the timestamp, even a single trailing space, and any error or no-data caption
    // make the row not a data row.
    EXPECT_FALSE(isDataRowCaption("10.12.2026 20:45:12 ", 20));
    EXPECT_FALSE(isDataRowCaption("Ошибка CRC", 20));
    EXPECT_FALSE(isDataRowCaption(" - данные отсутствуют", 20));
    EXPECT_TRUE(isDataRowCaption("07:05.03.2017", 14));
    EXPECT_FALSE(isDataRowCaption("07:05.03.2017 - данные отсутствуют", 14));

    const SpecialFieldIndexes indexes{5, 2, 6};
    RowTexts texts{};
    texts[4] = "01:00:00";
    // A row with a non-zero work time and no status shows Ok; any status text makes it Plain; a
    // zero work time gives Stopped even when a status is present.
    EXPECT_EQ(dataRowIcon(texts, indexes), RowIcon::Ok);
    texts[5] = "Обрыв";
    EXPECT_EQ(dataRowIcon(texts, indexes), RowIcon::Plain);
    texts[4] = "00:00:00";
    EXPECT_EQ(dataRowIcon(texts, indexes), RowIcon::Stopped) << "a stopped meter, whatever the status";
}

}  // namespace
}  // namespace orvanic
