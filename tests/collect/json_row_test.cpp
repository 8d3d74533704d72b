/*
 * Checks the JSON line that jsonLine builds for one collected row. One test pins the exact text
 * for a typical daily row. The other feeds rows with messages, flags, escapes, edge-case numbers
 * and broken UTF-8 through pythonJsonMismatches, which reads each line back with Python's JSON
 * parser and compares the result with a Python literal. Last, it looks at how numbers are spelled
 * in the raw text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "collect/json_row.h"
#include "collect/python_json.h"

namespace orvanic::collect {
namespace {

CollectedRow dailyRow()
{
    CollectedRow row;
    row.meter = "boiler-house-3";
    row.deviceNumber = "1234";
    row.kind = ReadKind::Daily;
    row.period = "2026-11-01T00:00:00";
    // A value with a number is written as that number and its text ("12,500") is dropped; a value
    // without a number, like "Время", is written as its text.
    row.values = {{"W1 [ГДж]", 12.5, "12,500"},
                  {"T1 [°С]", 70.25, "70,25"},
                  {"Время", std::nullopt, "24:00"},
                  {"V1 [м³]", 1234, "1234"},
                  {"P [МПа]", 0.1, "0,1"}};
    return row;
}

TEST(JsonLine, ExactFormOfADailyRow)
{
    EXPECT_EQ(jsonLine(dailyRow()),
              R"({"meter":"boiler-house-3","kind":"daily","period":"2026-11-01T00:00:00","device":"1234",)"
              R"("values":{"W1 [ГДж]":12.5,"T1 [°С]":70.25,"Время":"24:00","V1 [м³]":1234,"P [МПа]":0.1}})");
}

// Each row's line, read back by an independent JSON parser, against what it
// must hold (a Python literal).
TEST(JsonLine, ReadsBackAsTheRow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        CollectedRow row;
        std::string expected;
    };
    std::vector<Case> cases;

    cases.push_back({dailyRow(), R"({'meter': 'boiler-house-3', 'kind': 'daily', 'period': '2026-11-01T00:00:00',
        'device': '1234', 'values': {'W1 [ГДж]': 12.5, 'T1 [°С]': 70.25, 'Время': '24:00', 'V1 [м³]': 1234,
        'P [МПа]': 0.1}})"});

    CollectedRow message;
    message.meter = "котельная-1";
    message.deviceNumber = "77";
    message.kind = ReadKind::Hourly;
    message.period = "2026-11-02T13:00:00";
    message.message = "02.11.26 13:00 - данные отсутствуют";
    // With no values, the line still holds an empty "values" object; "message" is present only
    // because it was set.
    cases.push_back({message, R"({'meter': 'котельная-1', 'kind': 'hourly', 'period': '2026-11-02T13:00:00',
        'device': '77', 'values': {}, 'message': '02.11.26 13:00 - данные отсутствуют'})"});

    CollectedRow provisional = message;
    provisional.period = "2026-11-02T14:00:00+03:00";
    provisional.provisional = true;
    cases.push_back({provisional, R"({'meter': 'котельная-1', 'kind': 'hourly', 'period': '2026-11-02T14:00:00+03:00',
        'device': '77', 'values': {}, 'message': '02.11.26 13:00 - данные отсутствуют', 'provisional': True})"});

    CollectedRow clock;
    clock.meter = "m";
    clock.kind = ReadKind::Clock;
    clock.period = "2026-11-02T14:00:05+03:00";
    clock.values = {{"Время прибора", std::nullopt, "2026-11-02T09:00:04"}, {"Разница, с", -18001, "-18001"}};
    clock.warning = "часы прибора расходятся";
    // An unset device number still gives a "device" key with an empty string. "warning" appears
    // only when set, as "provisional" does above.
    cases.push_back({clock, R"({'meter': 'm', 'kind': 'clock', 'period': '2026-11-02T14:00:05+03:00', 'device': '',
        'values': {'Время прибора': '2026-11-02T09:00:04', 'Разница, с': -18001}, 'warning': 'часы прибора расходятся'})"});

    CollectedRow escapes;
    escapes.meter = "a\"b\\c";
    escapes.deviceNumber = "0042";
    escapes.kind = ReadKind::Current;
    escapes.period = "2026-11-03T10:15:00";
    // Tabs, newlines, control bytes, DEL, quotes and backslashes must all come back unchanged. So
    // must U+2028 and a four-byte character.
    escapes.values = {{"tab\there", std::nullopt, "line\nbreak\r\x01\x1f\x7f end"},
                      {"\"quoted\" \\ caption", std::nullopt, "\xe2\x80\xa8 and \xf0\x9f\x94\xa5"}};
    cases.push_back({escapes, R"({'meter': 'a"b\\c', 'kind': 'current', 'period': '2026-11-03T10:15:00',
        'device': '0042', 'values': {'tab\there': 'line\nbreak\r\x01\x1f\x7f end',
        '"quoted" \\ caption': '\u2028 and \U0001F525'}})"});

    CollectedRow numbers;
    numbers.meter = "m";
    numbers.kind = ReadKind::Monthly;
    numbers.period = "2026-10-01T00:00:00";
    // The repeated caption "big" reads back as "big", "big (2)" and "big (3)". NaN falls back to
    // its text "-----"; infinity, with empty text, reads back as 'inf'.
    numbers.values = {{"big", 1e21, ""},
                      {"small", -1.5e-7, ""},
                      {"sum", 0.1 + 0.2, ""},
                      {"zero", 0.0, "0"},
                      {"not a number", nan, "-----"},
                      {"infinite", inf, ""},
                      {"big", 3, "3"},
                      {"big", 4, "4"}};
    cases.push_back({numbers, R"({'meter': 'm', 'kind': 'monthly', 'period': '2026-10-01T00:00:00', 'device': '',
        'values': {'big': 1e21, 'small': -1.5e-7, 'sum': 0.30000000000000004, 'zero': 0, 'not a number': '-----',
        'infinite': 'inf', 'big (2)': 3, 'big (3)': 4}})"});

    CollectedRow broken;
    broken.meter = "cp1251 \xcf\xf0\xe8";  // not UTF-8
    broken.kind = ReadKind::Clock;
    broken.period = "2026-11-03T10:15:00";
    // Each byte that does not start or finish a valid sequence reads back as U+FFFD. The overlong
    // pair gives two, the encoded surrogate gives three and the cut lead byte gives one.
    broken.values = {{"cut \xd0", std::nullopt, "overlong \xc0\xaf surrogate \xed\xa0\x80"}};
    cases.push_back({broken, R"({'meter': 'cp1251 \ufffd\ufffd\ufffd', 'kind': 'clock',
        'period': '2026-11-03T10:15:00', 'device': '', 'values': {'cut \ufffd':
        'overlong \ufffd\ufffd surrogate \ufffd\ufffd\ufffd'}})"});

    std::vector<std::pair<std::string, std::string>> lines;
    for (const Case& c : cases) {
        const std::string line = jsonLine(c.row);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        std::string expected = c.expected;
        // The expected literals are wrapped across source lines, and each newline becomes a space
        // so every literal is a single line. The JSON line itself was checked above to hold no raw
        // newline.
        for (char& ch : expected)
            if (ch == '\n')
                ch = ' ';
        lines.emplace_back(line, expected);
    }
    // An empty result means every line parsed and matched its literal.
    EXPECT_EQ(pythonJsonMismatches(lines), "");

    // Numbers in their shortest exact form, not padded or rounded.
    const std::string line = jsonLine(numbers);
    // The raw text must use the shortest exact form. 1e21 must appear as 1e+21, -1.5e-7 as
    // -1.5e-07 and 0.1 + 0.2 with all seventeen digits, while 0.0 must appear as a bare 0.
    for (const char* form : {":1e+21,", ":-1.5e-07,", ":0.30000000000000004,", "\"zero\":0,"})
        EXPECT_NE(line.find(form), std::string::npos) << form << " in " << line;
}

}  // namespace
}  // namespace orvanic::collect
