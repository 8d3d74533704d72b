/*
 * Parses a line-oriented scenario file into a Scenario and turns that scenario into one setup per
 * simulated device. loadScenario hands each line to parseLine, which dispatches on the first word
 * to a parser for that directive. Those parsers throw LineError, and loadScenario rethrows it as
 * ScenarioError with the path and line number. Every number goes through parseNumber, which checks
 * inclusive bounds. Later clock, address, description and archive-selected lines replace earlier
 * ones, while fault, device and parameter lines accumulate. deviceSetups then gives either one
 * setup, or one per bus entry with its own device number.
 */
#include "scenario.h"

#include "device_text.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace orvanic::sim {

namespace {

// Values taken when oversize or garbage is written without "=N".
constexpr std::size_t kDefaultOversize = 600;
constexpr std::size_t kDefaultGarbage = 8;
// Enough for any real device number, and small enough to count on from.
constexpr std::size_t kMaxNumberDigits = 9;

// A problem on one line; loadScenario adds the file and line number.
class LineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Only spaces and tabs count as blanks; an all-blank text gives an empty view.
std::string_view trimLeft(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Runs of blanks act as one separator and no empty word is produced: " a\t b" gives "a" and "b". A
// missing blank (npos) is clamped to the text's size, so the last word runs to the end.
std::vector<std::string_view> splitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    while (!(text = trimLeft(text)).empty()) {
        const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

// Unlike splitWords, this keeps empty parts and always returns at least one. For example, "1..2"
// gives "1", "", "2", and a trailing separator gives a trailing empty part, which parseNumber then
// rejects.
std::vector<std::string_view> splitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// Accepts only a decimal number that uses up the whole text: "12x" fails because from_chars stops
// at 'x', a sign is not accepted, and a value beyond 64 bits fails as out of range. The bounds are
// inclusive.
std::uint64_t parseNumber(std::string_view text, std::uint64_t min, std::uint64_t max, std::string_view what)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < min || value > max)
        throw LineError("bad " + std::string(what) + " '" + std::string(text) + "'");
    return value;
}

// The bounds are cast to unsigned, so they must not be negative; every caller passes small
// non-negative limits.
int parseField(std::string_view text, int min, int max, std::string_view what)
{
    return static_cast<int>(parseNumber(text, static_cast<std::uint64_t>(min), static_cast<std::uint64_t>(max), what));
}

// DD.MM.YYYY, or MM.YYYY when `withDay` is false.
void parseDate(std::string_view text, bool withDay, int& day, int& month, int& year)
{
    // Each field is checked only against its own range, so a day is not compared with its month's
    // length.
    const std::vector<std::string_view> parts = splitAt(text, '.');
    if (parts.size() != (withDay ? 3U : 2U))
        throw LineError("bad date '" + std::string(text) + "'");
    std::size_t next = 0;
    if (withDay)
        day = parseField(parts[next++], 1, 31, "day");
    month = parseField(parts[next++], 1, 12, "month");
    // The year must be exactly four characters, so "24" fails here and "0024" fails the range
    // check below.
    if (parts[next].size() != 4)
        throw LineError("bad year '" + std::string(parts[next]) + "'");
    year = parseField(parts[next], 1970, 2099, "year");
}

// words[0] is the keyword itself, so exactly three words means the keyword, a date and a time.
ClockFields parseClock(const std::vector<std::string_view>& words)
{
    if (words.size() != 3)
        throw LineError("expected: clock DD.MM.YYYY HH:MM:SS");
    ClockFields clock;
    parseDate(words[1], true, clock.day, clock.month, clock.year);
    const std::vector<std::string_view> time = splitAt(words[2], ':');
    if (time.size() != 3)
        throw LineError("bad time '" + std::string(words[2]) + "'");
    clock.hour = parseField(time[0], 0, 23, "hour");
    clock.minute = parseField(time[1], 0, 59, "minute");
    clock.second = parseField(time[2], 0, 59, "second");
    return clock;
}

// DD.MM.YYYY/HH (hourly), DD.MM.YYYY (daily) or MM.YYYY (monthly).
ArchivePeriod parsePeriod(std::string_view text)
{
    // The fields that parseDate and the hour do not set keep these initial values: no day for
    // MM.YYYY, and no hour without '/'.
    ArchivePeriod period{0, 1, kWholePeriod, kWholePeriod};
    const std::vector<std::string_view> parts = splitAt(text, '/');
    if (parts.size() > 2)
        throw LineError("bad period '" + std::string(text) + "'");
    // Two dots select the daily form; any other count goes to parseDate as MM.YYYY, which rejects
    // it unless there is exactly one dot.
    const bool withDay = std::count(parts[0].begin(), parts[0].end(), '.') == 2;
    if (parts.size() == 2 && !withDay)
        throw LineError("an hourly period needs a day: '" + std::string(text) + "'");
    int year = 0;
    parseDate(parts[0], withDay, period.day, period.month, year);
    // Only the last two digits of the year are kept: 2024 becomes 24.
    period.year = year % 100;
    if (parts.size() == 2)
        period.hour = parseField(parts[1], 0, 23, "hour");
    return period;
}

FaultWhen parseWhen(std::string_view word)
{
    FaultWhen when;
    // The order of these tests matters. "request=*" and the trailing-dash form must come before
    // the plain "request=N". For "request=5-", substr(8, size - 9) removes both the prefix and the
    // dash and leaves "5"; "request=-" leaves an empty text and fails.
    if (word == "request=*") {
        when.kind = FaultWhen::Kind::EveryRequest;
    } else if (word.starts_with("request=") && word.ends_with('-')) {
        when.kind = FaultWhen::Kind::FromRequest;
        when.requestNumber = parseNumber(word.substr(8, word.size() - 9), 1, UINT64_MAX, "request number");
    } else if (word.starts_with("request=")) {
        when.kind = FaultWhen::Kind::RequestNumber;
        when.requestNumber = parseNumber(word.substr(8), 1, UINT64_MAX, "request number");
    } else if (word.starts_with("every=")) {
        when.kind = FaultWhen::Kind::EveryNth;
        when.requestNumber = parseNumber(word.substr(6), 1, UINT64_MAX, "request interval");
    } else if (word.starts_with("period=")) {
        when.kind = FaultWhen::Kind::Period;
        when.period = parsePeriod(word.substr(7));
    } else if (word == "select=*") {
        // "select=*" leaves the period unset and marks anyPeriod instead.
        when.kind = FaultWhen::Kind::Select;
        when.anyPeriod = true;
    } else if (word.starts_with("select=")) {
        when.kind = FaultWhen::Kind::Select;
        when.period = parsePeriod(word.substr(7));
    } else {
        throw LineError("unknown fault condition '" + std::string(word) + "'");
    }
    return when;
}

std::chrono::milliseconds parseMilliseconds(std::string_view text, std::string_view what)
{
    // From 0 up to one hour.
    return std::chrono::milliseconds(parseNumber(text, 0, 3'600'000, what));
}

// The word is split at its first '='. Some kinds forbid a value ("silent=1" is unknown), some need
// one (delay, chunks, address), and short, oversize, garbage and stream take one optionally.
FaultKinds parseKind(std::string_view word)
{
    FaultKinds kinds;
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view value = hasValue ? word.substr(equals + 1) : std::string_view{};

    if (!hasValue && name == "silent") {
        kinds.silent = true;
    } else if (!hasValue && name == "crc") {
        kinds.badCrc = true;
    } else if (!hasValue && name == "nodata") {
        kinds.noData = true;
    } else if (name == "short") {
        // A bare "short" cuts the answer by half; "short=N" gives an explicit length.
        if (hasValue)
            kinds.cutLength = static_cast<std::size_t>(parseNumber(value, 0, 1'000'000, "short length"));
        else
            kinds.cutHalf = true;
    } else if (hasValue && name == "delay") {
        kinds.delay = parseMilliseconds(value, "delay");
    } else if (hasValue && name == "chunks") {
        const std::vector<std::string_view> parts = splitAt(value, ',');
        if (parts.size() != 2)
            throw LineError("expected chunks=N,GAP_MS, got '" + std::string(word) + "'");
        kinds.pieces = static_cast<int>(parseNumber(parts[0], 1, 10'000, "chunk count"));
        kinds.pieceGap = parseMilliseconds(parts[1], "chunk gap");
    } else if (name == "oversize") {
        kinds.oversize = hasValue ? static_cast<std::size_t>(parseNumber(value, 0, 1'000'000, "oversize")) : kDefaultOversize;
    } else if (name == "garbage") {
        kinds.garbage = hasValue ? static_cast<std::size_t>(parseNumber(value, 0, 1'000'000, "garbage")) : kDefaultGarbage;
    } else if (!hasValue && name == "vanish") {
        kinds.vanish = true;
    } else if (name == "stream") {
        // A bare "stream" gives a gap of 0, which Simulator::startStream turns into one byte time
        // at the line's baud rate.
        kinds.streamGap = hasValue ? parseMilliseconds(value, "stream gap") : std::chrono::milliseconds(0);
    } else if (hasValue && name == "address") {
        kinds.answerAddress = static_cast<std::uint8_t>(parseNumber(value, 0, 255, "answer address"));
    } else if (!hasValue && name == "ignore") {
        kinds.ignore = true;
    } else {
        throw LineError("unknown fault kind '" + std::string(word) + "'");
    }
    return kinds;
}

FaultRule parseFault(const std::vector<std::string_view>& words)
{
    if (words.size() < 3)
        throw LineError("expected: fault WHEN KIND [KIND ...]");
    FaultRule rule;
    rule.when = parseWhen(words[1]);
    std::size_t next = 2;
    // times= is recognised only directly after WHEN, and words[2] exists because at least three
    // words were required above.
    if (words[next].starts_with("times=")) {
        if (rule.when.kind != FaultWhen::Kind::Period && rule.when.kind != FaultWhen::Kind::Select)
            throw LineError("times= only goes with period= and select=");
        rule.when.times = parseNumber(words[next].substr(6), 1, UINT64_MAX, "times");
        ++next;
    }
    if (next == words.size())
        throw LineError("a fault needs at least one kind");
    // Each remaining word is parsed on its own and merged into one set of kinds.
    for (; next < words.size(); ++next)
        rule.kinds.merge(parseKind(words[next]));
    return rule;
}

// FIRST or FIRST-LAST, inside the parameter registers.
RegisterRange parseParameterRange(std::string_view text)
{
    // A leading dash, as in "-5", leaves an empty first part and fails in parseNumber.
    const std::vector<std::string_view> parts = splitAt(text, '-');
    if (parts.size() > 2)
        throw LineError("bad register range '" + std::string(text) + "'");
    RegisterRange range;
    range.first = static_cast<std::uint16_t>(parseNumber(parts[0], 0, 65535, "register"));
    range.last = parts.size() == 2 ? static_cast<std::uint16_t>(parseNumber(parts[1], 0, 65535, "register")) : range.first;
    if (range.last < range.first)
        throw LineError("register range '" + std::string(text) + "' ends before it starts");
    if (range.first < kParameterFirst || range.last > kParameterLast)
        throw LineError("register range '" + std::string(text) + "' is outside the parameter registers "
                        + std::to_string(kParameterFirst) + "-" + std::to_string(kParameterLast));
    return range;
}

ParameterWriteRule parseParameterRule(const std::vector<std::string_view>& words)
{
    ParameterWriteRule rule;
    // The caller only passes param-refuse or param-keep. Without a code, a refuse rule keeps the
    // default exceptionCode of ParameterWriteRule.
    if (words[0] == "param-refuse") {
        if (words.size() != 2 && words.size() != 3)
            throw LineError("expected: param-refuse FIRST[-LAST] [CODE]");
        rule.kind = ParameterWriteRule::Kind::Refuse;
        if (words.size() == 3)
            rule.exceptionCode = static_cast<std::uint8_t>(parseNumber(words[2], 1, 255, "exception code"));
    } else {
        if (words.size() != 2)
            throw LineError("expected: param-keep FIRST[-LAST]");
        rule.kind = ParameterWriteRule::Kind::Keep;
    }
    rule.registers = parseParameterRange(words[1]);
    return rule;
}

bool allDigits(std::string_view text)
{
    // An empty text is not a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

BusEntry parseBusEntry(const std::vector<std::string_view>& words, const Scenario& scenario)
{
    if (words.size() != 2 && words.size() != 3)
        throw LineError("expected: device ADDRESS [NUMBER]");
    // This and the address branch of parseLine together keep address and device apart in whichever
    // order they appear.
    if (scenario.address)
        throw LineError("address and device exclude each other");
    BusEntry entry;
    entry.address = static_cast<std::uint8_t>(parseNumber(words[1], 0, 255, "address"));
    for (const BusEntry& other : scenario.bus) {
        if (other.address == entry.address)
            throw LineError("a second device at address " + std::to_string(entry.address));
    }
    if (words.size() == 3) {
        // With at most nine digits, the number can later be read with stoull and counted on from
        // without overflow.
        if (!allDigits(words[2]) || words[2].size() > kMaxNumberDigits)
            throw LineError("bad device number '" + std::string(words[2]) + "'");
        entry.number = std::string(words[2]);
    }
    return entry;
}

void parseLine(std::string_view line, Scenario& scenario)
{
    line = trimLeft(line);
    // A '#' after leading blanks makes the whole line a comment.
    if (line.empty() || line.front() == '#')
        return;
    const std::size_t keywordEnd = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view keyword = line.substr(0, keywordEnd);

    // The description is the rest of the line as written, '#' included.
    if (keyword == "description") {
        const std::string_view text = trimLeft(line.substr(keywordEnd));
        if (text.empty())
            throw LineError("empty description");
        scenario.description = encodeDeviceText(text);
        return;
    }

    // Except for description, everything from the first '#' onwards is a comment and is cut off
    // before the words are split.
    const std::vector<std::string_view> words = splitWords(line.substr(0, line.find('#')));
    if (keyword == "address") {
        if (words.size() != 2)
            throw LineError("expected: address N");
        if (!scenario.bus.empty())
            throw LineError("address and device exclude each other");
        scenario.address = static_cast<std::uint8_t>(parseNumber(words[1], 0, 255, "address"));
    } else if (keyword == "device") {
        scenario.bus.push_back(parseBusEntry(words, scenario));
    } else if (keyword == "clock") {
        scenario.clock = parseClock(words);
    } else if (keyword == "archive-selected") {
        if (words.size() != 2)
            throw LineError("expected: archive-selected PERIOD");
        scenario.selectedPeriod = parsePeriod(words[1]);
    } else if (keyword == "fault") {
        scenario.faults.push_back(parseFault(words));
    } else if (keyword == "param-refuse" || keyword == "param-keep") {
        scenario.parameterRules.push_back(parseParameterRule(words));
    } else {
        throw LineError("unknown directive '" + std::string(keyword) + "'");
    }
}

// The description with its first entry, the device number, replaced.
Bytes withNumber(const Bytes& description, const std::string& number)
{
    // The bytes from the first '|' onwards are kept after the new number; if there is no '|', only
    // the number remains.
    Bytes result = encodeDeviceText(number);
    const auto rest = std::find(description.begin(), description.end(), static_cast<std::uint8_t>('|'));
    result.insert(result.end(), rest, description.end());
    return result;
}

}  // namespace

std::vector<DeviceSetup> deviceSetups(const Scenario& scenario, const Bytes& defaultDescription)
{
    const Bytes& description = scenario.description ? *scenario.description : defaultDescription;
    // Without bus entries there is a single device, and its address is the optional `address`,
    // which may be absent.
    if (scenario.bus.empty())
        return {DeviceSetup{scenario.address, description, scenario.clock, scenario.parameterRules, scenario.selectedPeriod}};

    // The description bytes before the first '|' are read as characters to give its device number.
    const std::string firstNumber(description.begin(),
                                  std::find(description.begin(), description.end(), static_cast<std::uint8_t>('|')));
    std::vector<DeviceSetup> setups;
    for (std::size_t i = 0; i < scenario.bus.size(); ++i) {
        const BusEntry& entry = scenario.bus[i];
        std::string number;
        if (entry.number) {
            number = *entry.number;
        } else if (allDigits(firstNumber) && firstNumber.size() <= kMaxNumberDigits) {
            // An entry without a number gets the description's number plus its index on the bus,
            // not its position among unnumbered entries. With a description number of 100,
            // unnumbered entries at index 0 and 2 become 100 and 102.
            number = std::to_string(std::stoull(firstNumber) + i);
        } else {
            throw ScenarioError("the device at address " + std::to_string(entry.address)
                                + " needs a number: the description's is not one to count on from");
        }
        setups.push_back(
            {entry.address, withNumber(description, number), scenario.clock, scenario.parameterRules, scenario.selectedPeriod});
    }
    return setups;
}

Scenario loadScenario(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw ScenarioError("cannot read scenario " + path);
    Scenario scenario;
    std::string line;
    int number = 0;
    // Lines are counted from 1, and a trailing '\r' is removed so that files with CRLF line ends
    // parse the same.
    while (std::getline(file, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        try {
            parseLine(line, scenario);
        } catch (const LineError& e) {
            // Only LineError gets the file and line number; other exception types pass through
            // unchanged.
            throw ScenarioError(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    // getline ends the loop at end of file as well as on a read error; only badbit marks a real
    // read failure.
    if (file.bad())
        throw ScenarioError("cannot read scenario " + path);
    return scenario;
}

}  // namespace orvanic::sim
