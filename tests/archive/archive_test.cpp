/*
 * Exercises the archive exchange without a device, starting with the own-protocol and Modbus
 * requests built for a period. It covers the walk over hourly, daily and monthly periods, with its
 * retries, captions and progress, and the check that a Modbus record belongs to the period asked
 * for. It also covers undoing the own protocol's doubled 0x10 bytes and decoding each kind of
 * answer into row texts. Helpers build answers as the device sends them, with doubled bytes or
 * register order, and walkAll steps a walk through afterArchiveExchange until it reports Finished.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "archive/archive_exchange.h"
#include "archive/record_period.h"
#include "link/crc.h"
#include "link/modbus.h"
#include "link/own_protocol.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One-day hourly walk from `hour` up to 23; the date is passed as year, month, day.
ArchiveWalk hourlyAt(int day, int month, int year, int hour)
{
    return startArchiveWalk(ArchiveType::Hourly, {year, month, day}, {year, month, day}, hour, 23);
}

// Walks to the end and collects the captions of every period asked.
std::vector<std::string> walkAll(ArchiveWalk w, std::vector<std::uint8_t>* days = nullptr)
{
    std::vector<std::string> captions;
    // The guard turns a walk that never reports Finished into a failure instead of a hang; passing
    // false means each exchange passed its checksum, so every step moves to the next period.
    for (int guard = 0; guard < 100000; ++guard) {
        captions.push_back(periodText(w));
        if (days)
            days->push_back(w.arcDay);
        if (afterArchiveExchange(w, false) == WalkStep::Finished)
            return captions;
    }
    ADD_FAILURE() << "the walk never ends";
    return captions;
}

TEST(ArchiveRequests, OwnWithDoubledBytesAndModbus)
{
    EXPECT_EQ(ownArchiveRequest(1, hourlyAt(5, 3, 2017, 13)),
              (Bytes{0x10, 0x60, 0x01, 0x01, 0x10, 0x01, 0x0A, 0x11, 0x03, 0x05, 0x0D, 0x10, 0x03, 0x31, 0x8F}));
    EXPECT_EQ(modbusArchiveSelect(1, hourlyAt(5, 3, 2017, 13)),
              (Bytes{0x01, 0x10, 0x00, 0x0A, 0x00, 0x03, 0x06, 0x11, 0x0A, 0x05, 0x03, 0xFF, 0x0D, 0x2D, 0x19}));
    // Reading six fields asks with function 3 for 14 registers starting at 0x0100.
    EXPECT_EQ(modbusArchiveRead(1, 6), modbus::frame({0x01, 0x03, 0x01, 0x00, 0x00, 14}));

    const Bytes day16 = ownArchiveRequest(1, startArchiveWalk(ArchiveType::Daily, {2017, 3, 16}, {2017, 3, 16}, 0, 0));
    // The daily request is one byte longer than the 15-byte hourly one because day 16 is the byte
    // 0x10 and goes out doubled; its hour byte is 0xFF.
    ASSERT_EQ(day16.size(), 16u);
    EXPECT_EQ(Bytes(day16.begin() + 7, day16.begin() + 12), (Bytes{0x11, 0x03, 0x10, 0x10, 0xFF}));

    // 16 h on 16.03.2016: year, day and hour doubled; the checksum is the
    // one of the single bytes.
    const Bytes three = ownArchiveRequest(1, hourlyAt(16, 3, 2016, 16));
    ASSERT_EQ(three.size(), 18u);
    EXPECT_EQ(Bytes(three.begin() + 7, three.begin() + 14), (Bytes{0x10, 0x10, 0x03, 0x10, 0x10, 0x10, 0x10}));
    // The checksum covers the bytes from offset 6 through the 0x10 0x03 tail as single bytes, and
    // is sent low byte first.
    const Bytes single = {0x0A, 0x10, 0x03, 0x10, 0x10, 0x10, 0x03};
    const std::uint16_t crc = CRC16Str(single);
    EXPECT_EQ(three[16], lowByte(crc));
    EXPECT_EQ(three[17], highByte(crc));
}

// Message rows carry no date of their own: this names their period.
TEST(ArchiveWalk, PeriodDescriptions)
{
    // The do-while describes the first period before any step, and the cap of ten stops a walk
    // that would not end.
    auto describeAll = [](ArchiveWalk w) {
        std::vector<std::string> periods;
        do
            periods.push_back(periodDescription(w));
        while (afterArchiveExchange(w, false) != WalkStep::Finished && periods.size() < 10);
        return periods;
    };
    // Hourly crosses the year's end, daily steps through 29 February of the leap year 2016, and
    // monthly shows only month and year.
    EXPECT_EQ(describeAll(startArchiveWalk(ArchiveType::Hourly, {2016, 12, 31}, {2017, 1, 1}, 23, 0)),
              (std::vector<std::string>{"31.12.2016, час 23", "01.01.2017, час 00"}));
    EXPECT_EQ(describeAll(startArchiveWalk(ArchiveType::Daily, {2016, 2, 28}, {2016, 3, 1}, 0, 0)),
              (std::vector<std::string>{"28.02.2016", "29.02.2016", "01.03.2016"}));
    EXPECT_EQ(describeAll(startArchiveWalk(ArchiveType::Monthly, {2016, 12, 15}, {2017, 1, 15}, 0, 0)),
              (std::vector<std::string>{"12.2016", "01.2017"}));
}

TEST(ArchiveWalk, Ranges)
{
    const auto day = walkAll(startArchiveWalk(ArchiveType::Hourly, {2017, 3, 5}, {2017, 3, 5}, 0, 23));
    ASSERT_EQ(day.size(), 24u);
    EXPECT_EQ(day.front(), "00:05.03.2017");
    EXPECT_EQ(day.back(), "23:05.03.2017");

    // A daily range whose end is before its begin still asks for its begin period once, and so
    // does one hourly day with hours 10 to 5.
    EXPECT_EQ(walkAll(startArchiveWalk(ArchiveType::Daily, {2017, 3, 5}, {2017, 3, 1}, 0, 0)),
              std::vector<std::string>{"05.03.2017"}) << "a reversed range asks once";
    EXPECT_EQ(walkAll(startArchiveWalk(ArchiveType::Hourly, {2017, 3, 5}, {2017, 3, 5}, 10, 5)),
              std::vector<std::string>{"10:05.03.2017"});
    EXPECT_EQ(walkAll(startArchiveWalk(ArchiveType::Daily, {2009, 3, 5}, {2009, 3, 6}, 0, 0)),
              (std::vector<std::string>{"05.03.2009", "06.03.2009"}));
    // Hourly across midnight.
    const auto night = walkAll(startArchiveWalk(ArchiveType::Hourly, {2016, 12, 31}, {2017, 1, 1}, 22, 1));
    EXPECT_EQ(night, (std::vector<std::string>{"22:31.12.2016", "23:31.12.2016", "00:01.01.2017", "01:01.01.2017"}));
}

TEST(ArchiveWalk, MonthlyKeepsTheEndMonthAndAlwaysEnds)
{
    ArchiveWalk w = startArchiveWalk(ArchiveType::Monthly, {2017, 1, 15}, {2017, 3, 10}, 0, 0);
    // The monthly walk keeps the end date's month and sets its day to 16; its periods carry 255 as
    // the day, and the hour is 255 after the walk.
    EXPECT_EQ(w.DevEndTime, (CalendarDate{2017, 3, 16}));
    std::vector<std::uint8_t> days;
    EXPECT_EQ(walkAll(w, &days), (std::vector<std::string>{"255.01.2017", "255.02.2017", "255.03.2017"}));
    EXPECT_EQ(days, (std::vector<std::uint8_t>{255, 255, 255}));
    EXPECT_EQ(w.arcHour, 255);

    // Starting on the 31st still gives one period per month through April, and 30 January to 10
    // February gives exactly two.
    const ArchiveWalk fromThe31st = startArchiveWalk(ArchiveType::Monthly, {2017, 1, 31}, {2017, 4, 10}, 0, 0);
    EXPECT_EQ(walkAll(fromThe31st), (std::vector<std::string>{"255.01.2017", "255.02.2017", "255.03.2017", "255.04.2017"}));
    const ArchiveWalk shortMonth = startArchiveWalk(ArchiveType::Monthly, {2017, 1, 30}, {2017, 2, 10}, 0, 0);
    EXPECT_EQ(walkAll(shortMonth), (std::vector<std::string>{"255.01.2017", "255.02.2017"})) << "no month past the end";
}

TEST(ArchiveWalk, ChecksumRetriesAndProgress)
{
    ArchiveWalk w = startArchiveWalk(ArchiveType::Hourly, {2017, 3, 5}, {2017, 3, 5}, 0, 1);
    EXPECT_EQ(w.arcTotal, 2);
    // Passing true, a checksum failure, repeats the same hour twice; the third failure gives Next,
    // so a period is tried at most three times, and one of the two periods done shows 50.
    EXPECT_EQ(afterArchiveExchange(w, true), WalkStep::Repeat);
    EXPECT_EQ(afterArchiveExchange(w, true), WalkStep::Repeat);
    EXPECT_EQ(w.arcHour, 0);
    EXPECT_EQ(afterArchiveExchange(w, true), WalkStep::Next) << "the third failure moves on";
    EXPECT_EQ(w.arcHour, 1);
    EXPECT_EQ(progressPercent(w), 50);
    EXPECT_EQ(afterArchiveExchange(w, true), WalkStep::Repeat) << "each period has its own three tries";
    EXPECT_EQ(afterArchiveExchange(w, false), WalkStep::Finished);
    EXPECT_EQ(progressPercent(w), 100);

    // Ranges whose estimate has no periods show nothing done, even once walked.
    for (ArchiveWalk empty : {startArchiveWalk(ArchiveType::Monthly, {2018, 1, 1}, {2017, 1, 1}, 0, 0),
                              startArchiveWalk(ArchiveType::Daily, {2017, 3, 5}, {2017, 3, 4}, 0, 0),
                              startArchiveWalk(ArchiveType::Hourly, {2017, 3, 5}, {2017, 3, 5}, 5, 3)}) {
        EXPECT_LE(empty.arcTotal, 0);
        EXPECT_EQ(afterArchiveExchange(empty, false), WalkStep::Finished);
        EXPECT_EQ(progressPercent(empty), 0);
    }
    // A done count beyond the total is held at 100.
    ArchiveWalk overrun = w;
    overrun.arcTotal = 1;
    overrun.arcDone = 5;
    EXPECT_EQ(progressPercent(overrun), 100);
}

// A Modbus record's own hour and date against the period asked for.
TEST(ArchiveWalk, ARecordIsOfItsPeriodByItsOwnHourAndDate)
{
    const ArchiveWalk hour13 = hourlyAt(5, 3, 2017, 13);
    const ArchiveWalk newYear = hourlyAt(1, 1, 2017, 0);
    const ArchiveWalk day = startArchiveWalk(ArchiveType::Daily, {2017, 3, 5}, {2017, 3, 5}, 0, 0);
    const ArchiveWalk lastDay = startArchiveWalk(ArchiveType::Daily, {2026, 12, 31}, {2026, 12, 31}, 0, 0);
    const ArchiveWalk month = startArchiveWalk(ArchiveType::Monthly, {2017, 3, 5}, {2017, 3, 5}, 0, 0);
    struct Case {
        const char* name;
        const ArchiveWalk& walk;
        float hour;
        float date;
        bool matches;
    };
    // Dates are DDMMYY numbers for hourly and daily walks (50317 is 05.03.17) and MMYY for monthly
    // ones (317); a daily record needs hour 0, and a fractional hour or NaN never matches. 311226
    // is below 2^24, so the float holds it exactly.
    const Case cases[] = {
        {"hourly", hour13, 13, 50317, true},
        {"hourly, the hour before", hour13, 12, 50317, false},
        {"hourly, another day", hour13, 13, 40317, false},
        {"hourly, another month", hour13, 13, 50417, false},
        {"hourly, another year", hour13, 13, 50316, false},
        {"hourly, midnight of the 1st", newYear, 0, 10117, true},
        {"daily", day, 0, 50317, true},
        {"daily, an hourly record of that day", day, 5, 50317, false},
        {"daily, the largest date", lastDay, 0, 311226, true},
        {"monthly", month, 0, 317, true},
        {"monthly, the 1st's daily record", month, 0, 10317, false},
        {"a fraction of an hour", hour13, 13.5f, 50317, false},
        {"no number", hour13, 13, std::nanf(""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recordIsOfPeriod(c.walk, c.hour, c.date), c.matches) << c.name;
}

TEST(OwnDoubling, UndoneExactly)
{
    struct Case {
        Bytes sent;      // as on the line
        Bytes payload;   // what the device meant, from offset 2 to the tail
    };
    // Each 0x10 0x10 pair between offset 2 and the last four bytes becomes one 0x10; the tail 0x10
    // 0x03 and the two checksum bytes are copied unchanged, even when the checksum is 0x10 0x10 as
    // in the third case.
    const Case cases[] = {
        {{0x10, 0x01, 0x01, 0x10, 0x10, 0x02, 0x10, 0x03, 0xAA, 0xBB}, {0x01, 0x10, 0x02}},
        {{0x10, 0x01, 0x10, 0x10, 0x10, 0x10, 0x10, 0x03, 0xAA, 0xBB}, {0x10, 0x10}},        // a run of four
        {{0x10, 0x01, 0x05, 0x10, 0x10, 0x10, 0x03, 0x10, 0x10}, {0x05, 0x10}},              // before the tail
        {{0x10, 0x01, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x03, 0x01, 0x02}, {0x10, 0x10, 0x10}},
    };
    for (const Case& c : cases) {
        const Bytes undone = own::undoubleDle(c.sent);
        Bytes expected = {0x10, 0x01};
        expected.insert(expected.end(), c.payload.begin(), c.payload.end());
        expected.insert(expected.end(), c.sent.end() - 4, c.sent.end());
        EXPECT_EQ(undone, expected);
    }
}

// An own record answer as the device sends it: its 0x10 bytes doubled.
Bytes doubledAnswer(const Bytes& payload)
{
    // Two zero bytes follow the header; the checksum is taken over the single bytes from offset 2
    // through the tail, then only the bytes before the tail are doubled, and the tail and checksum
    // go out as they are.
    Bytes single = {0x10, 0x01, 0x00, 0x00};
    for (std::uint8_t b : payload)
        single.push_back(b);
    single.push_back(0x10);
    single.push_back(0x03);
    const std::uint16_t crc = CRC16Str(std::span(single).subspan(2));
    Bytes line = {0x10, 0x01};
    for (std::size_t i = 2; i + 2 < single.size(); ++i) {
        line.push_back(single[i]);
        if (single[i] == 0x10)
            line.push_back(0x10);
    }
    line.insert(line.end(), {0x10, 0x03, lowByte(crc), highByte(crc)});
    return line;
}

DeviceLayout threeFields()
{
    // Four column names, the date first and three values after it, and one status bit name, so
    // CountFields ends at 4 and CountStatus at 1.
    DeviceLayout d;
    for (const char* f : {"Дата и время", "V1 [м3]", "tраб", "Статус"})
        d.NameFields[d.CountFields++] = ShortText::fromUtf8(f);
    d.StructStatus[0] = ShortText::fromUtf8("Обрыв");
    d.CountStatus = 1;
    return d;
}

// A Modbus record answer: each value as two registers, the low half first.
Bytes modbusRecord(std::initializer_list<float> record)
{
    Bytes frame = {0x01, 0x03, static_cast<std::uint8_t>(4 * record.size())};
    for (float v : record) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        // Shifts 8, 0, 24, 16 put the low 16 bits first, each register high byte first: bits
        // 0xAABBCCDD go out as CC DD AA BB.
        for (const int shift : {8, 0, 24, 16})
            frame.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return modbus::frame(frame);
}

Bytes values(float v, std::int32_t work, std::int32_t status)
{
    // Twelve bytes: the float, then the two int32 values, copied in host byte order.
    Bytes p(12);
    std::memcpy(p.data(), &v, 4);  // little-endian, as the device sends it
    std::memcpy(p.data() + 4, &work, 4);
    std::memcpy(p.data() + 8, &status, 4);
    return p;
}

TEST(ArchiveAnswers, RowsOfEveryOutcome)
{
    const DeviceLayout d = threeFields();
    const RecordContext context{d, 0, "."};
    struct Case {
        const char* name;
        Protocol protocol;
        Bytes answer;
        ArchiveOutcome outcome;
        std::string caption;
    };
    Bytes garbled = doubledAnswer(values(16.0f, 16, 0));
    // Flipping a bit of one of the zero bytes after the header leaves the checksum wrong.
    garbled[3] ^= 1;
    Bytes modbusShort = modbus::frame({0x01, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // A three-byte own frame counts as a CRC error and a Modbus exception as too short; a record
    // of another hour or day is WrongPeriod but gets the same structure-error caption as a short
    // answer.
    const Case cases[] = {
        {"own data with doubled bytes", Protocol::Own, doubledAnswer(values(2.25f, 0x10, 0x10)), ArchiveOutcome::Data, "13:05.03.2017"},
        {"own no data", Protocol::Own, doubledAnswer({0x00}), ArchiveOutcome::NoData, " - данные отсутствуют"},
        {"own one value short", Protocol::Own, doubledAnswer(Bytes(8, 0)), ArchiveOutcome::TooShort, "13:05.03.2017 - Ошибка структуры данных"},
        {"own garbled", Protocol::Own, garbled, ArchiveOutcome::CrcError, "Ошибка CRC"},
        {"own too short", Protocol::Own, Bytes{0x10, 0x01, 0x10}, ArchiveOutcome::CrcError, "Ошибка CRC"},
        {"modbus one value short", Protocol::Modbus, modbusShort, ArchiveOutcome::TooShort, "13:05.03.2017 - Ошибка структуры данных"},
        {"modbus exception", Protocol::Modbus, modbus::frame({0x01, 0x83, 0x02}), ArchiveOutcome::TooShort, "13:05.03.2017 - Ошибка структуры данных"},
        {"modbus record of its period", Protocol::Modbus, modbusRecord({2.25f, 360, 0, 13, 50317}), ArchiveOutcome::Data, "13:05.03.2017"},
        {"modbus record of the hour before", Protocol::Modbus, modbusRecord({2.25f, 360, 0, 12, 50317}), ArchiveOutcome::WrongPeriod,
         "13:05.03.2017 - Ошибка структуры данных"},
        {"modbus record of another day", Protocol::Modbus, modbusRecord({2.25f, 360, 0, 13, 121226}), ArchiveOutcome::WrongPeriod,
         "13:05.03.2017 - Ошибка структуры данных"},
    };
    for (const Case& c : cases) {
        RowTexts texts{};
        EXPECT_EQ(decodeArchiveAnswer(c.protocol, c.answer, context, hourlyAt(5, 3, 2017, 13), texts), c.outcome) << c.name;
        EXPECT_EQ(texts[0], c.caption) << c.name;
        if (c.outcome != ArchiveOutcome::Data) {
            EXPECT_EQ(texts[1], "") << c.name << ": a message row shows no values";
        }
    }
    RowTexts texts{};
    decodeArchiveAnswer(Protocol::Own, doubledAnswer(values(2.25f, 0x10, 0x10)), context, hourlyAt(5, 3, 2017, 13), texts);
    // 2.25 is written with a point, and the work value 16 shows as 00:02:40.
    EXPECT_EQ(texts[1], "2.25");
    EXPECT_EQ(texts[2], "00:02:40");
    EXPECT_EQ(texts[3], "") << "status 16 names no listed bit";
}

TEST(ArchiveAnswers, DoubledFramesCompleteOnlyWhenWhole)
{
    const Bytes answer = doubledAnswer(values(16.0f, 0x1010, 0x10));
    // No proper prefix counts as complete, including cuts between the halves of a doubled 0x10,
    // and a no-data answer whose one byte is 0x10 is complete once whole.
    const ExpectedAnswer expected = archiveAnswer(Protocol::Own, 4);
    for (std::size_t n = 0; n < answer.size(); ++n)
        EXPECT_FALSE(isAnswerComplete(expected, std::span(answer).first(n))) << n;
    EXPECT_TRUE(isAnswerComplete(expected, answer));
    EXPECT_TRUE(isAnswerComplete(expected, doubledAnswer({0x10}))) << "the no-data answer";
}

}  // namespace
}  // namespace orvanic
