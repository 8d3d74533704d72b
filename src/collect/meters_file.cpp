/*
 * Parses the meters file, an INI-like text of [name] sections with key=value lines, into
 * MeterConfig values and problem messages. Parser::parse splits the text into lines. takeLine
 * attaches each key to the last section seen and records syntax problems, and meterOf then checks
 * each section's values and builds its meter. Every problem carries its line number and is sorted
 * by it. Any problem at all clears the meters, so a run gets either the whole file or nothing.
 * readMetersFile reads the file under a size limit before parsing, and selectMeters narrows a
 * parsed list to the names given in an --only option.
 */
#include "collect/meters_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "files/named_file.h"
#include "files/whole_file.h"
#include "link/cp1251.h"
#include "link/port_name.h"
#include "link/serial_port.h"
#include "link/trimmed.h"
#include "link/user_message.h"

namespace orvanic::collect {
namespace {

// The UTF-8 byte order mark, which some editors put at the start of a file.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Any key outside this list is reported as unknown, even when it stands before the first section.
constexpr std::array<std::string_view, 8> kKeys = {"port", "address", "protocol", "speed", "energy", "read", "since",
                                                  "clock_tolerance"};
// Each section must hold these keys. speed, energy and clock_tolerance may be left out, and the
// meter then keeps the MeterConfig defaults for them.
constexpr std::array<std::string_view, 5> kRequired = {"port", "address", "protocol", "read", "since"};
// Only used in messages; kindFromName decides what is actually accepted.
constexpr std::string_view kKindList = "current, clock, hourly, daily, monthly";
// A week: beyond any time zone's difference, for a clock knowingly kept apart.
constexpr int kMaxClockTolerance = 604800;

std::string guillemets(std::string_view text)
{
    return "«" + std::string(text) + "»";
}

// A comment begins at ';' or '#', also after a value: no value of the file
// can hold either (a port name ends at ';' in the settings file as well).
std::string_view withoutComment(std::string_view line)
{
    // Everything from the first ';' or '#' is dropped, so "port = COM1 ; boiler" becomes "port =
    // COM1", which is then trimmed.
    const auto at = line.find_first_of(";#");
    return trimmed(at == std::string_view::npos ? line : line.substr(0, at));
}

// The name becomes a part of MQTT topics and may become part of file names,
// so it keeps to characters that mean nothing in either: Latin and Russian
// letters, digits, '-', '_' and '.', beginning with a letter or a digit (no
// "." or "..", no hidden file).
bool safeName(std::string_view name)
{
    // Each character is checked to be allowed, and the first one must also be a letter or digit.
    // This makes "котёл-1" pass, while ".x", "-x" and the empty name fail.
    bool first = true;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        bool letterOrDigit = false;
        bool allowed = false;
        if (c < 0x80) {
            letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            allowed = letterOrDigit || c == '-' || c == '_' || c == '.';
            ++i;
        } else if ((c == 0xD0 || c == 0xD1) && i + 1 < name.size()) {
            // А..я, Ё and ё: U+0410..U+044F, U+0401, U+0451.
            const auto code = static_cast<char32_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3F));
            letterOrDigit = (code >= 0x410 && code <= 0x44F) || code == 0x401 || code == 0x451;
            allowed = letterOrDigit;
            i += 2;
        }
        if (!allowed || (first && !letterOrDigit))
            return false;
        first = false;
    }
    return !name.empty();
}

// A whole decimal number, digits only, within low..high.
std::optional<int> wholeNumber(std::string_view text, int low, int high)
{
    // The digit check comes first, so a sign, a space or "+5" fail here rather than in from_chars.
    // A number too large for int fails through from_chars's error.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// ДД.ММ.ГГГГ (a day or a month of one digit allowed), a date the device can hold.
std::optional<CalendarDate> deviceDate(std::string_view text)
{
    const auto firstDot = text.find('.');
    const auto secondDot = firstDot == std::string_view::npos ? firstDot : text.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos)
        return std::nullopt;
    const auto day = text.substr(0, firstDot);
    const auto month = text.substr(firstDot + 1, secondDot - firstDot - 1);
    const auto year = text.substr(secondDot + 1);
    if (day.size() > 2 || month.size() > 2 || year.size() != 4)
        return std::nullopt;
    // Day and month zero still pass here, as only isDeviceDate judges whether the date is one the
    // device can hold.
    const auto d = wholeNumber(day, 0, 99), m = wholeNumber(month, 0, 99), y = wholeNumber(year, 0, 9999);
    if (!d || !m || !y)
        return std::nullopt;
    const CalendarDate date{*y, *m, *d};
    if (!isDeviceDate(date))
        return std::nullopt;
    return date;
}

// One message with the line it belongs to, kept so that all messages can be sorted by line at the
// end.
struct Problem {
    int line = 0;
    std::string text;
};

// A key's trimmed value and the line it came from, so that later value checks can name that line.
struct Entry {
    std::string value;
    int line = 0;
};

// The map uses std::less<> so it can be searched with a string_view key without building a string.
struct Section {
    std::string name;
    int line = 0;
    std::map<std::string, Entry, std::less<>> keys;
};

class Parser {
public:
    explicit Parser(std::string_view fileName) : m_fileName(fileName) {}

    MetersFile parse(std::string_view text)
    {
        // A leading byte order mark is dropped, so the first line's section or key is read as
        // written.
        if (text.starts_with(kBom))
            text.remove_prefix(kBom.size());
        int number = 0;
        // Each '\n' ends a line, and lines are numbered from 1. A text ending in '\n' gives no
        // extra empty line, because start then equals the size and the loop stops.
        for (std::size_t start = 0; start < text.size();) {
            const auto end = text.find('\n', start);
            takeLine(text.substr(start, end == std::string_view::npos ? end : end - start), ++number);
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        MetersFile out;
        std::map<std::string, int, std::less<>> firstLine;
        for (const Section& section : m_sections) {
            // A repeated name is reported at its second section and names the first one's line.
            // Empty names are skipped here because takeLine has already reported them. Both
            // sections still go through meterOf.
            if (const auto [at, added] = firstLine.emplace(section.name, section.line); !added && !section.name.empty())
                add(section.line, "секция [" + section.name + "] повторена, она уже есть на строке "
                                      + std::to_string(at->second) + ".");
            if (auto meter = meterOf(section))
                out.meters.push_back(std::move(*meter));
        }
        // meterOf adds its problems after every line's own problems, so they must be sorted into
        // file order. stable_sort keeps the messages of one line in the order they were found.
        std::stable_sort(m_problems.begin(), m_problems.end(),
                         [](const Problem& a, const Problem& b) { return a.line < b.line; });
        for (Problem& problem : m_problems)
            out.problems.push_back(std::move(problem.text));
        if (m_sections.empty())
            out.problems.push_back(m_fileName + ": нет ни одной секции [имя прибора] — читать нечего.");
        // A file with any problem yields no meters at all, even for sections that were correct.
        if (!out.problems.empty())
            out.meters.clear();
        return out;
    }

private:
    void add(int line, std::string text)
    {
        m_problems.push_back({line, m_fileName + ", строка " + std::to_string(line) + ": " + std::move(text)});
    }

    void takeLine(std::string_view raw, int number)
    {
        // A line that is not UTF-8 is reported and skipped whole, so none of its keys are taken.
        if (!validUtf8(raw)) {
            add(number, "текст не в кодировке UTF-8; сохраните файл в UTF-8.");
            return;
        }
        const auto line = withoutComment(raw);
        if (line.empty())
            return;
        // A '[' without a closing ']' is reported as neither a section nor a key line.
        if (line.front() == '[') {
            if (line.back() != ']') {
                neither(line, number);
                return;
            }
            const auto name = trimmed(line.substr(1, line.size() - 2));
            if (name.empty())
                add(number, "пустое имя секции [].");
            else if (!safeName(name))
                add(number, "имя секции " + guillemets(name)
                                + " недопустимо: оно становится частью тем MQTT и имён файлов, поэтому в нём "
                                  "допустимы только латинские и русские буквы, цифры, «-», «_» и «.», "
                                  "а начинается оно с буквы или цифры.");
            // A section with a bad or empty name is still added. Its keys then belong to it
            // instead of the section before it, and are not reported as standing before the first
            // section.
            m_sections.push_back(Section{std::string(name), number, {}});
            return;
        }
        const auto equals = line.find('=');
        // A line with no '=' gets an empty key, so it is reported as neither kind of line.
        const auto key = equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, equals));
        if (key.empty()) {
            neither(line, number);
            return;
        }
        if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
            add(number, "неизвестный ключ " + guillemets(key) + ".");
            return;
        }
        if (m_sections.empty()) {
            add(number, "ключ " + guillemets(key) + " стоит до первой секции; начните описание прибора строкой [имя].");
            return;
        }
        auto& keys = m_sections.back().keys;
        // The first value of a key is kept; each repeat is reported with the first one's line.
        if (const auto found = keys.find(key); found != keys.end()) {
            add(number, "ключ " + guillemets(key) + " повторён, он уже задан на строке "
                            + std::to_string(found->second.line) + ".");
            return;
        }
        // The value is trimmed and may be empty; meterOf judges each value.
        keys.emplace(std::string(key), Entry{std::string(trimmed(line.substr(equals + 1))), number});
    }

    void neither(std::string_view line, int number)
    {
        add(number, "строка " + guillemets(line) + " не является ни секцией [имя], ни парой ключ=значение.");
    }

    // The section's meter, its problems added; nothing when it has any.
    std::optional<MeterConfig> meterOf(const Section& section)
    {
        // Counting problems before and after means any problem this section adds, including a
        // missing key, drops its meter.
        const auto before = m_problems.size();
        for (const std::string_view key : kRequired)
            if (!section.keys.contains(key))
                add(section.line, "в секции [" + section.name + "] нет ключа " + guillemets(key) + ".");

        MeterConfig meter;
        meter.name = section.name;
        meter.line = section.line;
        const auto entry = [&](std::string_view key) -> const Entry* {
            const auto found = section.keys.find(key);
            return found == section.keys.end() ? nullptr : &found->second;
        };
        const auto bad = [&](const Entry& e, std::string_view key, std::string_view what) {
            add(e.line, std::string(key) + " " + guillemets(e.value) + ": " + std::string(what));
        };

        const Entry* port = entry("port");
        // The port text is kept even when it does not parse, because the protocol check below
        // reports against it.
        if (port) {
            meter.port = port->value;
            if (!parsePortName(port->value))
                bad(*port, "port",
                    "неверное имя порта. Укажите последовательный порт (COM1, /dev/ttyUSB0) или сетевой адрес: "
                    "tcp://узел:порт, rfc2217://узел:порт, modbus-tcp://узел:порт.");
        }
        if (const Entry* e = entry("address")) {
            if (const auto value = wholeNumber(e->value, 0, 255))
                meter.address = static_cast<std::uint8_t>(*value);
            else
                bad(*e, "address", "нужен адрес от 0 до 255.");
        }
        if (const Entry* e = entry("protocol")) {
            if (e->value == "own" || e->value == "modbus") {
                meter.protocol = e->value == "modbus" ? 1 : 0;
                // The own protocol is refused on a port whose line cannot carry it. This is only
                // checked when the port key is present.
                if (meter.protocol == 0 && port && !carriesOwnProtocol(port->value))
                    add(e->line, "protocol " + guillemets(e->value) + " не подходит к port " + guillemets(port->value)
                                     + " (строка " + std::to_string(port->line) + "). "
                                     + std::string(text::kModbusOnlyLine));
            } else {
                bad(*e, "protocol", "нужно own или modbus.");
            }
        }
        if (const Entry* e = entry("speed")) {
            // A speed the port cannot be set to would leave it at its own,
            // and every meter on it would just "not answer".
            const auto value = wholeNumber(e->value, 1, std::numeric_limits<int>::max());
            if (value && isSettableSpeed(*value)) {
                meter.speedInt = *value;
                meter.speed = std::to_string(*value);
            } else {
                bad(*e, "speed", settableSpeedsRule());
            }
        }
        if (const Entry* e = entry("energy")) {
            // gcal is stored as 1 and gj as 0.
            if (e->value == "gj" || e->value == "gcal")
                meter.energy = e->value == "gcal" ? 1 : 0;
            else
                bad(*e, "energy", "нужно gj (ГДж) или gcal (Гкал).");
        }
        if (const Entry* e = entry("clock_tolerance")) {
            // A tolerance can be between 0 seconds and one week (604800 seconds).
            if (const auto value = wholeNumber(e->value, 0, kMaxClockTolerance))
                meter.clockTolerance = *value;
            else
                bad(*e, "clock_tolerance", "нужен допуск расхождения часов в секундах от 0 до " + std::to_string(kMaxClockTolerance) + ".");
        }
        // kindsOf reports its own problems, and these drop the meter through the count check
        // below.
        if (const Entry* e = entry("read"))
            meter.kinds = kindsOf(*e);
        if (const Entry* e = entry("since")) {
            if (const auto date = deviceDate(e->value))
                meter.since = *date;
            else
                bad(*e, "since", "нужна дата ДД.ММ.ГГГГ. " + std::string(kDeviceDateRule));
        }
        if (m_problems.size() != before)
            return std::nullopt;
        return meter;
    }

    std::vector<ReadKind> kindsOf(const Entry& e)
    {
        std::vector<ReadKind> kinds;
        // An empty value gets its own message rather than one about an empty list item.
        if (e.value.empty()) {
            add(e.line, "read: не указано, что читать; допустимы " + std::string(kKindList) + ".");
            return kinds;
        }
        std::string_view rest = e.value;
        // Splits at commas. "daily, hourly,daily" gives Daily and Hourly, plus a problem for the
        // second "daily"; "daily,," adds two empty-item problems.
        while (true) {
            const auto comma = rest.find(',');
            const auto item = trimmed(rest.substr(0, comma));
            if (item.empty()) {
                add(e.line, "read " + guillemets(e.value) + ": пустой элемент списка.");
            } else if (const auto kind = kindFromName(item); !kind) {
                add(e.line, "read " + guillemets(item) + ": неизвестный вид данных; допустимы " + std::string(kKindList) + ".");
            } else if (std::find(kinds.begin(), kinds.end(), *kind) != kinds.end()) {
                add(e.line, "read: " + guillemets(item) + " указан дважды.");
            } else {
                kinds.push_back(*kind);
            }
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        return kinds;
    }

    std::string m_fileName;
    std::vector<Section> m_sections;
    std::vector<Problem> m_problems;
};

// Turns a read error into its text. kNotRegularFile is a code of this program, EFBIG is the size
// limit shown in megabytes, and any other code gets the system's text.
std::string readFailure(int error)
{
    switch (error) {
    case ENOENT: return "нет такого файла";
    case EACCES: return "нет прав на чтение";
    case EISDIR: return "это папка, а не файл";
    case kNotRegularFile: return "это не обычный файл (канал или устройство)";
    case EFBIG: return "файл больше " + std::to_string(kMetersFileMaxBytes / (1024 * 1024)) + " МБ";
    default: return std::strerror(error);
    }
}

}  // namespace

MetersFile parseMetersFile(std::string_view text, std::string_view fileName)
{
    return Parser(fileName).parse(text);
}

MetersFile readMetersFile(const std::filesystem::path& path)
{
    const std::string name = path.string();
    // A file that cannot be read gives no meters and one problem, so callers handle it like a
    // parse failure.
    const auto failure = [&](int error) {
        return MetersFile{{}, {"Не удалось прочитать файл приборов " + guillemets(name) + ": " + readFailure(error) + "."}};
    };
    const WholeFile file = readWholeFile(path, kMetersFileMaxBytes);
    if (file.error != 0)
        return failure(file.error);
    // The name as the path renders it is put at the head of every line problem.
    return parseMetersFile(file.bytes, name);
}

MetersFile selectMeters(const std::vector<MeterConfig>& meters, std::string_view onlyList)
{
    MetersFile out;
    std::vector<std::string_view> names;
    std::string_view rest = onlyList;
    // Splits the list the same way as read. An empty list gives a single empty-name problem, and a
    // name not found in the meters is reported.
    while (true) {
        const auto comma = rest.find(',');
        const auto name = trimmed(rest.substr(0, comma));
        if (name.empty()) {
            out.problems.push_back("--only " + guillemets(onlyList) + ": пустое имя в списке.");
        } else if (std::none_of(meters.begin(), meters.end(), [&](const MeterConfig& m) { return m.name == name; })) {
            out.problems.push_back("--only: в файле приборов нет секции [" + std::string(name) + "].");
        } else {
            names.push_back(name);
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Any problem in the list selects nothing.
    if (!out.problems.empty())
        return out;
    // The selected meters stay in the file's order, not the list's. A name given twice still
    // selects its meter only once.
    for (const MeterConfig& meter : meters)
        if (std::find(names.begin(), names.end(), meter.name) != names.end())
            out.meters.push_back(meter);
    return out;
}

}  // namespace orvanic::collect
