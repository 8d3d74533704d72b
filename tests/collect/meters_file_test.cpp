/*
 * Tests the meters file: parseMetersFile turns its text into one MeterConfig per section or a list
 * of problems, readMetersFile first checks that a path can be read and then parses it, and
 * selectMeters narrows parsed meters to an --only list. Most refused cases start from one good
 * section and change a single line, so each problem can be matched exactly with its line number
 * and key. A file with any problem yields no meters at all, and every problem is reported at once
 * in the order of its lines. One fleet text serves parsing, reading from disk and selection.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "collect/meters_file.h"
#include "support/temp_dir.h"

namespace orvanic::collect {
namespace {

using Problems = std::vector<std::string>;

// A section that is right in every way; a case changes one line of it.
const std::string kGood = "[boiler]\n"             // 1
                          "port=/dev/ttyUSB0\n"    // 2
                          "address=17\n"           // 3
                          "protocol=modbus\n"      // 4
                          "read=daily\n"           // 5
                          "since=01.11.2026\n";    // 6

// Replaces one whole line of the text, or deletes it when by is empty. The line must be present,
// since the position found is used unchecked; every call here passes a line of kGood, such as
// replaced(kGood, "address=17", "address=256").
std::string replaced(std::string text, const std::string& line, const std::string& by)
{
    // Searching with the line end included matches the line through to its end, so the exact line
    // is the one taken.
    const auto at = text.find(line + "\n");
    text.replace(at, line.size() + 1, by.empty() ? "" : by + "\n");
    return text;
}

// One refused file: a label shown when the case fails, the text, and the exact problems expected
// in order.
struct BadCase {
    const char* what;
    std::string text;
    Problems problems;
};

// Each case must give exactly its problems and no meters, since a file with any problem gives
// nothing to read.
TEST(MetersFile, RefusesEachFaultWithItsLineAndKey)
{
    // The message tails below are shared by several cases, so each case lists only its own
    // beginning.
    const std::string rule = "Прибор хранит только существующие даты 2000–2099 годов.";
    const std::string kinds = "current, clock, hourly, daily, monthly";
    const std::string kSpeedRule = "нужна скорость, которую умеет порт: 1200, 2400, 4800, 9600, 19200, 38400, 57600 или 115200 бит/с.";
    const std::string badName =
        " недопустимо: оно становится частью тем MQTT и имён файлов, поэтому в нём допустимы только латинские и "
        "русские буквы, цифры, «-», «_» и «.», а начинается оно с буквы или цифры.";
    const std::string badPort =
        ": неверное имя порта. Укажите последовательный порт (COM1, /dev/ttyUSB0) или сетевой адрес: "
        "tcp://узел:порт, rfc2217://узел:порт, modbus-tcp://узел:порт.";
    const std::vector<BadCase> cases = {
        {"unknown key", kGood + "adress=5\n", {"m.ini, строка 7: неизвестный ключ «adress»."}},
        {"key written twice", kGood + "port = /dev/ttyUSB1\n",
         {"m.ini, строка 7: ключ «port» повторён, он уже задан на строке 2."}},
        {"key before any section", "speed=9600\n" + kGood,
         {"m.ini, строка 1: ключ «speed» стоит до первой секции; начните описание прибора строкой [имя]."}},
        {"line without '='", kGood + "energy gcal\n",
         {"m.ini, строка 7: строка «energy gcal» не является ни секцией [имя], ни парой ключ=значение."}},
        {"value without a key", kGood + " = 5\n",
         {"m.ini, строка 7: строка «= 5» не является ни секцией [имя], ни парой ключ=значение."}},
        {"section not closed", replaced(kGood, "[boiler]", "[boiler"),
         {"m.ini, строка 1: строка «[boiler» не является ни секцией [имя], ни парой ключ=значение.",
          "m.ini, строка 2: ключ «port» стоит до первой секции; начните описание прибора строкой [имя].",
          "m.ini, строка 3: ключ «address» стоит до первой секции; начните описание прибора строкой [имя].",
          "m.ini, строка 4: ключ «protocol» стоит до первой секции; начните описание прибора строкой [имя].",
          "m.ini, строка 5: ключ «read» стоит до первой секции; начните описание прибора строкой [имя].",
          "m.ini, строка 6: ключ «since» стоит до первой секции; начните описание прибора строкой [имя].",
          "m.ini: нет ни одной секции [имя прибора] — читать нечего."}},
        {"empty section name", replaced(kGood, "[boiler]", "[  ]"), {"m.ini, строка 1: пустое имя секции []."}},
        {"space in a name", replaced(kGood, "[boiler]", "[boiler 3]"), {"m.ini, строка 1: имя секции «boiler 3»" + badName}},
        {"slash in a name", replaced(kGood, "[boiler]", "[a/b]"), {"m.ini, строка 1: имя секции «a/b»" + badName}},
        {"MQTT wildcard in a name", replaced(kGood, "[boiler]", "[a+]"), {"m.ini, строка 1: имя секции «a+»" + badName}},
        {"control character in a name", replaced(kGood, "[boiler]", "[a\tb]"),
         {"m.ini, строка 1: имя секции «a\tb»" + badName}},
        {"name of dots", replaced(kGood, "[boiler]", "[..]"), {"m.ini, строка 1: имя секции «..»" + badName}},
        {"letter of another alphabet", replaced(kGood, "[boiler]", "[café]"),
         {"m.ini, строка 1: имя секции «café»" + badName}},
        {"two sections of one name", kGood + "\n" + kGood,
         {"m.ini, строка 8: секция [boiler] повторена, она уже есть на строке 1."}},
        {"address too large", replaced(kGood, "address=17", "address=256"),
         {"m.ini, строка 3: address «256»: нужен адрес от 0 до 255."}},
        {"address negative", replaced(kGood, "address=17", "address=-1"),
         {"m.ini, строка 3: address «-1»: нужен адрес от 0 до 255."}},
        {"address in hex", replaced(kGood, "address=17", "address=0x11"),
         {"m.ini, строка 3: address «0x11»: нужен адрес от 0 до 255."}},
        {"unknown protocol", replaced(kGood, "protocol=modbus", "protocol=Modbus"),
         {"m.ini, строка 4: protocol «Modbus»: нужно own или modbus."}},
        {"zero speed", kGood + "speed=0\n", {"m.ini, строка 7: speed «0»: " + kSpeedRule}},
        {"speed with a unit", kGood + "speed=9600bps\n", {"m.ini, строка 7: speed «9600bps»: " + kSpeedRule}},
        // A rate the serial port cannot be set to would leave it at its own.
        {"speed the port cannot take", kGood + "speed=14400\n", {"m.ini, строка 7: speed «14400»: " + kSpeedRule}},
        {"unknown energy unit", kGood + "energy=kwh\n", {"m.ini, строка 7: energy «kwh»: нужно gj (ГДж) или gcal (Гкал)."}},
        {"clock tolerance with a unit", kGood + "clock_tolerance=5min\n",
         {"m.ini, строка 7: clock_tolerance «5min»: нужен допуск расхождения часов в секундах от 0 до 604800."}},
        {"clock tolerance over a week", kGood + "clock_tolerance=604801\n",
         {"m.ini, строка 7: clock_tolerance «604801»: нужен допуск расхождения часов в секундах от 0 до 604800."}},
        {"unknown read kind", replaced(kGood, "read=daily", "read=daily,weekly"),
         {"m.ini, строка 5: read «weekly»: неизвестный вид данных; допустимы " + kinds + "."}},
        {"read kind twice", replaced(kGood, "read=daily", "read=daily, clock, daily"),
         {"m.ini, строка 5: read: «daily» указан дважды."}},
        {"empty item in read", replaced(kGood, "read=daily", "read=daily,,clock"),
         {"m.ini, строка 5: read «daily,,clock»: пустой элемент списка."}},
        {"nothing to read", replaced(kGood, "read=daily", "read=   ; later"),
         {"m.ini, строка 5: read: не указано, что читать; допустимы " + kinds + "."}},
        {"impossible date", replaced(kGood, "since=01.11.2026", "since=31.02.2026"),
         {"m.ini, строка 6: since «31.02.2026»: нужна дата ДД.ММ.ГГГГ. " + rule}},
        {"date before 2000", replaced(kGood, "since=01.11.2026", "since=31.12.1999"),
         {"m.ini, строка 6: since «31.12.1999»: нужна дата ДД.ММ.ГГГГ. " + rule}},
        {"date in another form", replaced(kGood, "since=01.11.2026", "since=2026-11-01"),
         {"m.ini, строка 6: since «2026-11-01»: нужна дата ДД.ММ.ГГГГ. " + rule}},
        {"two-digit year", replaced(kGood, "since=01.11.2026", "since=01.11.26"),
         {"m.ini, строка 6: since «01.11.26»: нужна дата ДД.ММ.ГГГГ. " + rule}},
        {"unknown port scheme", replaced(kGood, "port=/dev/ttyUSB0", "port=udp://10.0.0.1:4001"),
         {"m.ini, строка 2: port «udp://10.0.0.1:4001»" + badPort}},
        {"network port without a port number", replaced(kGood, "port=/dev/ttyUSB0", "port=tcp://10.0.0.1"),
         {"m.ini, строка 2: port «tcp://10.0.0.1»" + badPort}},
        {"empty port", replaced(kGood, "port=/dev/ttyUSB0", "port="), {"m.ini, строка 2: port «»" + badPort}},
        {"own protocol over a Modbus TCP gateway",
         replaced(replaced(kGood, "port=/dev/ttyUSB0", "port=modbus-tcp://10.0.0.1:502"), "protocol=modbus", "protocol=own"),
         {"m.ini, строка 4: protocol «own» не подходит к port «modbus-tcp://10.0.0.1:502» (строка 2). "
          "Шлюз Modbus TCP (modbus-tcp://) передаёт только протокол Modbus. Выберите протокол Modbus."}},
        {"required keys missing", replaced(replaced(kGood, "port=/dev/ttyUSB0", ""), "since=01.11.2026", ""),
         {"m.ini, строка 1: в секции [boiler] нет ключа «port».",
          "m.ini, строка 1: в секции [boiler] нет ключа «since»."}},
        {"line not in UTF-8", kGood + "; \xEA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF\n",
         {"m.ini, строка 7: текст не в кодировке UTF-8; сохраните файл в UTF-8."}},
        {"empty file", "", {"m.ini: нет ни одной секции [имя прибора] — читать нечего."}},
        {"comments only", "; meters\r\n# none yet\r\n\r\n", {"m.ini: нет ни одной секции [имя прибора] — читать нечего."}},
    };
    // Cases are independent: each one parses its own text from scratch.
    for (const BadCase& c : cases) {
        // "m.ini" is only the name put into the messages; nothing is read from disk.
        const MetersFile parsed = parseMetersFile(c.text, "m.ini");
        EXPECT_EQ(parsed.problems, c.problems) << c.what;
        EXPECT_TRUE(parsed.meters.empty()) << c.what;
    }
}

// One file with faults in three sections shows that the parser does not stop at the first problem
// and keeps checking later sections.
TEST(MetersFile, EveryProblemOfAFileAtOnceInTheOrderOfItsLines)
{
    // Section [a] has a bad address, [b c] a bad name, an unknown key, a bad protocol and an
    // impossible date, and the second [a] repeats a name; every other line is valid.
    const std::string text = "[a]\n"                         // 1
                             "port=/dev/ttyS0\n"              // 2
                             "address=300\n"                  // 3
                             "protocol=own\n"                 // 4
                             "read=daily\n"                   // 5
                             "since=01.01.2026\n"             // 6
                             "[b c]\n"                        // 7
                             "port=COM2\n"                    // 8
                             "adress=1\n"                     // 9
                             "protocol=rtu\n"                 // 10
                             "read=hourly\n"                  // 11
                             "since=30.02.2026\n"             // 12
                             "[a]\n"                          // 13
                             "port=COM3\n"                    // 14
                             "address=1\n"                    // 15
                             "protocol=own\n"                 // 16
                             "read=monthly\n"                 // 17
                             "since=01.01.2026\n";            // 18
    const MetersFile parsed = parseMetersFile(text, "meters.ini");
    const Problems expected = {
        "meters.ini, строка 3: address «300»: нужен адрес от 0 до 255.",
        "meters.ini, строка 7: имя секции «b c» недопустимо: оно становится частью тем MQTT и имён файлов, поэтому "
        "в нём допустимы только латинские и русские буквы, цифры, «-», «_» и «.», а начинается оно с буквы или цифры.",
        "meters.ini, строка 7: в секции [b c] нет ключа «address».",
        "meters.ini, строка 9: неизвестный ключ «adress».",
        "meters.ini, строка 10: protocol «rtu»: нужно own или modbus.",
        "meters.ini, строка 12: since «30.02.2026»: нужна дата ДД.ММ.ГГГГ. "
        "Прибор хранит только существующие даты 2000–2099 годов.",
        "meters.ini, строка 13: секция [a] повторена, она уже есть на строке 1.",
    };
    // The whole list is compared, so both the set of problems and their order count.
    EXPECT_EQ(parsed.problems, expected);
    // ok() is false as soon as there is any problem.
    EXPECT_FALSE(parsed.ok());
    EXPECT_TRUE(parsed.meters.empty());
}

// Every key and every form a file may take: a BOM, CRLF line ends, both
// comment marks on lines of their own and after values, blank lines,
// whitespace around keys and values, and the defaults of the optional keys.
const std::string kFleet = "\xEF\xBB\xBF; the fleet of the north district\r\n"
                           "\r\n"
                           "[boiler-house-3]   ; the old one\r\n"                    // 3
                           "  port = /dev/ttyUSB0\r\n"
                           "address=17\r\n"
                           "protocol=modbus\t# RTU on the RS-485 bus\r\n"
                           "speed=19200\r\n"
                           "energy=gcal\r\n"
                           "clock_tolerance = 60\r\n"
                           "read = current, clock ,daily,hourly\r\n"
                           "since=01.11.2026\r\n"
                           "\r\n"
                           "# served by ser2net\r\n"
                           "[ котельная_2.north ]\r\n"                              // 14
                           "since=1.2.2025\r\n"
                           "read=monthly\r\n"
                           "protocol=own\r\n"
                           "address=0\r\n"
                           "port=tcp://192.168.1.50:4001\r\n"
                           "[gw]\n"                                                  // 20
                           "port=modbus-tcp://[fe80::1]:502\n"
                           "address=255\n"
                           "protocol=modbus\n"
                           "energy=gj\n"
                           "read=hourly,monthly,daily,clock,current\n"
                           "since=31.12.2099";                                       // no line end

// Every value of the fleet is checked, including the defaults where a key is absent.
TEST(MetersFile, ReadsEveryKeyInEveryForm)
{
    // The problems are compared first so that a failure shows what the parser objected to.
    const MetersFile parsed = parseMetersFile(kFleet, "fleet.ini");
    ASSERT_EQ(parsed.problems, Problems());
    ASSERT_EQ(parsed.meters.size(), 3U);

    const MeterConfig& a = parsed.meters[0];
    EXPECT_EQ(a.name, "boiler-house-3");
    EXPECT_EQ(a.line, 3);
    EXPECT_EQ(a.port, "/dev/ttyUSB0");
    EXPECT_EQ(a.address, 17);
    EXPECT_EQ(a.protocol, 1);
    EXPECT_EQ(a.speed, "19200");
    EXPECT_EQ(a.speedInt, 19200);
    EXPECT_EQ(a.energy, 1);
    EXPECT_EQ(a.kinds, (std::vector{ReadKind::Current, ReadKind::Clock, ReadKind::Daily, ReadKind::Hourly}));
    EXPECT_EQ(a.since, (CalendarDate{2026, 11, 1}));
    EXPECT_EQ(a.clockTolerance, 60);

    // The keys here come in another order than in the first section. The spaces inside the
    // brackets are trimmed from the name, and since=1.2.2025 shows that a single-digit day and
    // month are taken.
    const MeterConfig& b = parsed.meters[1];
    EXPECT_EQ(b.name, "котельная_2.north");
    EXPECT_EQ(b.line, 14);
    EXPECT_EQ(b.port, "tcp://192.168.1.50:4001");
    EXPECT_EQ(b.address, 0);
    EXPECT_EQ(b.protocol, 0);
    // With no speed, energy or clock_tolerance keys this section gets 9600, 0 and 300.
    EXPECT_EQ(b.speed, "9600");  // the defaults
    EXPECT_EQ(b.speedInt, 9600);
    EXPECT_EQ(b.energy, 0);
    EXPECT_EQ(b.clockTolerance, 300);
    EXPECT_EQ(b.kinds, std::vector{ReadKind::Monthly});
    EXPECT_EQ(b.since, (CalendarDate{2025, 2, 1}));

    // This section uses LF line ends after CRLF ones, its last line has no line end, and it holds
    // the highest address and the last date that are allowed.
    const MeterConfig& c = parsed.meters[2];
    EXPECT_EQ(c.name, "gw");
    EXPECT_EQ(c.line, 20);
    EXPECT_EQ(c.port, "modbus-tcp://[fe80::1]:502");
    EXPECT_EQ(c.address, 255);
    EXPECT_EQ(c.energy, 0);
    EXPECT_EQ(c.kinds, (std::vector{ReadKind::Hourly, ReadKind::Monthly, ReadKind::Daily, ReadKind::Clock,
                                    ReadKind::Current}));
    EXPECT_EQ(c.since, (CalendarDate{2099, 12, 31}));
}

// Reading a path adds its own refusals before any parsing, each a single problem with no line
// number.
TEST(MetersFile, ReadsFromDiskAndSaysWhyAFileCannotBeRead)
{
    const test::TempDir dir;
    const auto file = dir.write("fleet.ini", kFleet);
    const MetersFile read = readMetersFile(file);
    // If reading fails, the first problem is shown to explain why.
    ASSERT_TRUE(read.ok()) << read.problems.front();
    EXPECT_EQ(read.meters.size(), 3U);

    // The messages name the file as it was given.
    const auto broken = dir.write("broken.ini", "[x]\nport=COM1\n");
    // A file that is read but wrong is reported with its lines under the path exactly as it was
    // passed.
    EXPECT_EQ(readMetersFile(broken).problems.front(),
              broken.string() + ", строка 1: в секции [x] нет ключа «address».");

    // A missing path and a directory are each refused with their own reason.
    const auto missing = dir.path() / "missing.ini";
    EXPECT_EQ(readMetersFile(missing).problems,
              Problems{"Не удалось прочитать файл приборов «" + missing.string() + "»: нет такого файла."});
    EXPECT_EQ(readMetersFile(dir.path()).problems,
              Problems{"Не удалось прочитать файл приборов «" + dir.path().string() + "»: это папка, а не файл."});

    // A FIFO would hold the read for good; a file past the cap is refused
    // unread (a sparse one here, so the test writes nothing to the disk).
    const auto fifo = dir.path() / "fifo.ini";
    // mkfifo makes a named pipe, which must be refused without being opened.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readMetersFile(fifo).problems,
              Problems{"Не удалось прочитать файл приборов «" + fifo.string()
                       + "»: это не обычный файл (канал или устройство)."});
    const auto huge = dir.write("huge.ini", kFleet);
    // resize_file extends the file with zero bytes one past the cap, which must be refused unread.
    std::filesystem::resize_file(huge, kMetersFileMaxBytes + 1);
    EXPECT_EQ(readMetersFile(huge).problems,
              Problems{"Не удалось прочитать файл приборов «" + huge.string() + "»: файл больше 16 МБ."});
    // At exactly the cap the file is parsed, so the zero bytes give parse problems and not a read
    // refusal.
    std::filesystem::resize_file(huge, kMetersFileMaxBytes);
    EXPECT_FALSE(readMetersFile(huge).problems.front().starts_with("Не удалось прочитать")) << "at the cap it is read";
}

// Selection keeps the file's order and each meter at most once, whatever the order and repeats of
// the list.
TEST(MetersFile, OnlyTakesTheNamedMetersInTheFilesOrder)
{
    const auto meters = parseMetersFile(kFleet, "fleet.ini").meters;
    ASSERT_EQ(meters.size(), 3U);
    const auto names = [](const MetersFile& selected) {
        std::vector<std::string> out;
        for (const MeterConfig& m : selected.meters)
            out.push_back(m.name);
        return out;
    };

    // "gw" twice and spaces around names still give each meter once, in the order of the file.
    const MetersFile two = selectMeters(meters, "gw, boiler-house-3,gw");
    EXPECT_TRUE(two.ok());
    EXPECT_EQ(names(two), (std::vector<std::string>{"boiler-house-3", "gw"}));
    EXPECT_EQ(names(selectMeters(meters, "котельная_2.north")), std::vector<std::string>{"котельная_2.north"});

    // Names are matched case-sensitively, so "Gw" is not found. The problems follow the order of
    // the list items, an empty item is told with the whole list text, and any problem leaves no
    // meters.
    const MetersFile wrong = selectMeters(meters, "gw,boiler,,Gw");
    EXPECT_EQ(wrong.problems, (Problems{"--only: в файле приборов нет секции [boiler].",
                                        "--only «gw,boiler,,Gw»: пустое имя в списке.",
                                        "--only: в файле приборов нет секции [Gw]."}));
    EXPECT_TRUE(wrong.meters.empty());
    // An empty list counts as one empty name, not as "select all".
    EXPECT_EQ(selectMeters(meters, "").problems, Problems{"--only «»: пустое имя в списке."});
}

}  // namespace
}  // namespace orvanic::collect
