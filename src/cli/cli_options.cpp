/*
 * Parses the command line in two stages: parseCliOptions takes the leading "--" options over a
 * copy of the settings from the file and stops at the first argument without "--", which becomes
 * the command with the rest as its arguments; each command then reads its own OPTION VALUE pairs
 * through readOptionPairs. parseNumber checks a whole number against a range, and the text helpers
 * hold the shared refusal wording and the usage text. parseCliOptions hands its one-line error
 * back in `error`, while readOptionPairs prints its own to stderr.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <limits>

#include "acquire/device_clock.h"
#include "link/port_name.h"
#include "link/serial_port.h"
#include "link/user_message.h"

namespace orvanic::cli {

std::string badDateText(const std::string& text)
{
    return "Неверная дата «" + text + "». " + std::string(kDeviceDateRule);
}

// from_chars takes no leading "+" or space, and the whole text must be consumed, so "12a" and an
// empty text fail, as does a number beyond int. When only the range check fails, `out` still holds
// the number read.
bool parseNumber(const std::string& text, int low, int high, int& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

bool readOptionPairs(const std::vector<std::string>& args, std::size_t first,
                     const std::function<bool(const std::string& option, const std::string& value)>& take)
{
    // Steps two at a time from `first`; an option left without a value is refused before `take`
    // sees it, and the first refusal stops the reading.
    for (std::size_t i = first; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            std::cerr << kMissingValueText << option << ".\n";
            return false;
        }
        const std::string& value = args[i + 1];
        if (!take(option, value)) {
            std::cerr << kBadOptionText << option << " " << value << ".\n";
            return false;
        }
    }
    return true;
}

std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string usageText()
{
    return "Использование: orvanic-cli [--port ПОРТ] [--speed N] [--bits 7|8] [--protocol own|modbus]\n"
           "                           [--address N] [--energy gj|gcal] [--log] КОМАНДА ...\n"
           "  ПОРТ: COM1, /dev/ttyUSB0, tcp://узел:порт, rfc2217://узел:порт или\n"
           "        modbus-tcp://узел:порт (только протокол Modbus)\n"
           "  identify                         самоописание прибора\n"
           "  current [--count N]              N строк текущих данных (по умолчанию 1)\n"
           "  screen  [--count N]              N строк экранных данных\n"
           "  clock                            часы прибора: ДД.ММ.ГГГГ ЧЧ:ММ:СС\n"
           "  set-clock [ДД.ММ.ГГГГ ЧЧ:ММ:СС]  установить часы прибора; без даты и времени —\n"
           "                                   время компьютера в момент отправки\n"
           "  archive hourly|daily|monthly --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--hours Ч1-Ч2]\n"
           "          [-o ФАЙЛ.dat] [--csv ФАЙЛ.csv]  архив прибора, по строке на период\n"
           "  convert ФАЙЛ.dat --csv ФАЙЛ.csv [--partial]\n"
           "                                   файл данных в CSV; код 1 и CSV не записан, если\n"
           "                                   в файле нет строк или он повреждён; с --partial\n"
           "                                   из повреждённого файла записываются строки до\n"
           "                                   повреждения (код 0, сообщение о повреждении)\n"
           "  scan [--from A] [--to B] [--protocol own|modbus|both]\n"
           "                                   поиск приборов на адресах A..B (по умолчанию\n"
           "                                   0..255, оба протокола): адрес, протоколы,\n"
           "                                   прибор, номер\n"
           "  params read [--catalogue ФАЙЛ] [--data-folder ПАПКА]\n"
           "                                   параметры прибора по каталогу его модели:\n"
           "                                   имя, значение, единица\n"
           "  params write ИМЯ=ЗНАЧЕНИЕ ... --password ПАРОЛЬ [--catalogue ФАЙЛ]\n"
           "          [--data-folder ПАПКА]    записать параметры с проверкой чтением и\n"
           "                                   записью в журнал parameters.log; неверный\n"
           "                                   пароль или значение — код 2, ничего не записано\n"
           "  collect ФАЙЛ.ini [--store ФАЙЛ.sqlite|postgresql://ПОЛЬЗОВАТЕЛЬ@УЗЕЛ/БАЗА]\n"
           "          [--json ФАЙЛ|-] [--mqtt УЗЕЛ[:ПОРТ] [--mqtt-user ИМЯ] [--mqtt-password-file ФАЙЛ]\n"
           "          [--mqtt-ca ФАЙЛ [--mqtt-cert ФАЙЛ --mqtt-key ФАЙЛ]] [--mqtt-client-id ИД]]\n"
           "          [--only ИМЯ,...] [--parallel N] [--dry-run]\n"
           "                                   приборы файла приборов в хранилище (по умолчанию\n"
           "                                   orvanic.sqlite рядом с файлом): новые периоды\n"
           "                                   каждого, не больше N портов сразу (по умолчанию\n"
           "                                   32); код 1, если часть приборов не прочитана;\n"
           "                                   код 2, если хранилище занято другим сбором\n"
           "Код выхода: 0 — всё получено и записано; 1 — порт не открыт, прибор не ответил или\n"
           "ответил сообщением (\"Ошибка CRC\", нет данных ни за один период, часы не\n"
           "установлены), файл не прочитан или не записан; 2 — неверные параметры, даты или\n"
           "имена файлов; 130 — чтение архива или преобразование прервано.\n";
}

std::optional<CliOptions> parseCliOptions(const std::vector<std::string>& args, const Settings& fromFile,
                                          std::string& error)
{
    // Starts from the file's settings, so each option overrides only what it names and the rest
    // keep their file values.
    CliOptions o;
    o.settings = fromFile;
    std::size_t i = 0;
    // Moves `i` onto the value, so the loop's ++i lands on the next option; with no value left it
    // sets the error and returns null without moving.
    auto value = [&](const std::string& option) -> const std::string* {
        if (i + 1 >= args.size()) {
            error = std::string(kMissingValueText) + option + ".";
            return nullptr;
        }
        return &args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The first argument not starting with "--" ends the options and is taken as the command,
        // even a stray "-x".
        if (a.rfind("--", 0) != 0)
            break;
        int number = 0;
        // --log is the only global option without a value.
        if (a == "--log") {
            o.settings.devLogFile = true;
            continue;
        }
        const std::string* v = value(a);
        if (!v)
            return std::nullopt;
        // A known option with a value its branch refuses falls to the last branch and the generic
        // refusal; only --speed explains its rule.
        if (a == "--port" && parsePortName(*v)) {
            o.settings.devPort = *v;
        } else if (a == "--speed") {
            // A speed must parse as a positive int and be one the port can be set to; it is then
            // kept as the text given.
            if (!parseNumber(*v, 1, std::numeric_limits<int>::max(), number) || !isSettableSpeed(number)) {
                error = std::string(kBadOptionText) + a + " " + *v + ": " + settableSpeedsRule();
                return std::nullopt;
            }
            o.settings.devVelocity = *v;
        } else if (a == "--bits" && (*v == "7" || *v == "8")) {
            o.settings.devBits = static_cast<std::uint8_t>(*v == "7" ? 7 : 8);
        } else if (a == "--protocol" && (*v == "own" || *v == "modbus")) {
            // "modbus" is stored as 1 and "own" as 0; --energy likewise stores "gcal" as 1 and
            // "gj" as 0.
            o.settings.devProtocol = *v == "modbus" ? 1 : 0;
        } else if (a == "--address" && parseNumber(*v, 0, 255, number)) {
            o.address = static_cast<std::uint8_t>(number);
        } else if (a == "--energy" && (*v == "gj" || *v == "gcal")) {
            o.settings.devTypeEnergy = *v == "gcal" ? 1 : 0;
        } else {
            error = std::string(kBadOptionText) + a + " " + *v + ".";
            return std::nullopt;
        }
    }
    // Options alone, with no command after them, are refused.
    if (i >= args.size()) {
        error = "Не указана команда.";
        return std::nullopt;
    }
    o.command = args[i];
    // Everything after the command is left for the command to parse.
    o.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    // The bus search picks its protocols itself; every other device command
    // speaks the one of the settings.
    if (o.command != "scan" && o.command != "convert" && o.command != "collect" && o.settings.devProtocol == 0
        && !carriesOwnProtocol(o.settings.devPort)) {
        // Reached when the own protocol (0, from the file or --protocol own) meets a port that
        // carriesOwnProtocol refuses; scan, convert and collect are exempt.
        error = text::kModbusOnlyLine;
        return std::nullopt;
    }
    return o;
}

}  // namespace orvanic::cli
