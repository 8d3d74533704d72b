/*
 * Parses the parameter catalogue, a semicolon-separated text file, and converts parameter values
 * between register bytes, numbers and text. CatalogueReader walks the file line by line: first an
 * encoding line, then a model line, then parameter lines. ParameterLine checks each parameter line
 * field by field against the parameters already taken. The first problem stops the read and
 * becomes one message naming the file and the line. kForms ties each form to its register count
 * and bounds, which serve both the limit checks and the value coding; registers are big-endian,
 * and two-register forms put their low half first.
 */
#include "archive/parameter_catalogue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>

#include "acquire/value_texts.h"
#include "files/file_error_text.h"
#include "files/whole_file.h"
#include "link/cp1251.h"
#include "link/trimmed.h"
#include "link/value_codec.h"

namespace orvanic {
namespace {

// One row per form: `registers` counts 16-bit registers; `lower` and `upper` both fill an empty
// limit and bound a written one.
struct FormInfo {
    ParameterForm form;
    std::string_view name;
    std::size_t registers;
    double lower;  // what an empty limit means
    double upper;
    std::string_view range;  // the same bounds as a message shows them
};

// The float bounds are the largest finite single; the int16 and int32 bounds are those of the
// signed types. The range texts use a decimal comma, as the messages do.
constexpr std::array<FormInfo, 3> kForms = {{
    {ParameterForm::Float, "float", 2, -3.4028235e38, 3.4028235e38, "от -3,4028235e38 до 3,4028235e38"},
    {ParameterForm::Int16, "int16", 1, -32768, 32767, "от -32768 до 32767"},
    {ParameterForm::Int32, "int32", 2, -2147483648.0, 2147483647, "от -2147483648 до 2147483647"},
}};

// The found row is dereferenced unchecked, so every ParameterForm value needs a row in kForms.
const FormInfo& infoOf(ParameterForm form)
{
    return *std::find_if(kForms.begin(), kForms.end(), [&](const FormInfo& info) { return info.form == form; });
}

// The UTF-8 byte order mark, dropped before the first line is read.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Must equal the number of fields in kParameterLine, which messages show as the expected layout.
constexpr std::size_t kParameterFields = 8;
constexpr std::string_view kParameterLine = "страница;параметр;регистр;форма;единица;минимум;максимум;запись";
constexpr std::string_view kLastRegister = "65535";

std::string inQuotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// Splits at every ';' with no quoting and trims each field. It always returns at least one field:
// "a;;" gives "a", "", "", and an empty line gives one empty field.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (true) {
        const auto semicolon = line.find(';');
        fields.push_back(trimmed(line.substr(0, semicolon)));
        if (semicolon == std::string_view::npos)
            return fields;
        line.remove_prefix(semicolon + 1);
    }
}

// A spreadsheet saves every row as wide as its widest one, so the encoding
// and model lines may come with empty fields after them.
std::vector<std::string_view> withoutEmptyTail(std::vector<std::string_view> fields)
{
    // The first field is kept even when it is empty, so takeModel can index fields[0].
    while (fields.size() > 1 && fields.back().empty())
        fields.pop_back();
    return fields;
}

bool allEmpty(const std::vector<std::string_view>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](std::string_view field) { return field.empty(); });
}

// Lengths must match, and each byte must match up to case as tolower sees it.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The caption's index in kParameterPageCaptions is the page number; the match is exact, case
// included.
std::optional<std::size_t> pageOf(std::string_view text)
{
    const auto at = std::find(kParameterPageCaptions.begin(), kParameterPageCaptions.end(), text);
    if (at == kParameterPageCaptions.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - kParameterPageCaptions.begin());
}

std::optional<ParameterForm> formOf(std::string_view text)
{
    const auto at = std::find_if(kForms.begin(), kForms.end(), [&](const FormInfo& info) { return info.name == text; });
    if (at == kForms.end())
        return std::nullopt;
    return at->form;
}

// Only digits pass the first check, so signs, spaces and "0x" are refused before from_chars.
// from_chars then refuses anything above 65535 as out of range, for example "70000".
std::optional<std::uint16_t> registerOf(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A limit as an engineer writes it: an optional sign, '.' or ',' before
// the fraction, an optional exponent ("1e3").
std::optional<double> limitNumber(std::string_view text)
{
    std::string_view unsignedPart = text;
    if (unsignedPart.starts_with('-') || unsignedPart.starts_with('+'))
        unsignedPart.remove_prefix(1);
    // from_chars alone would also take "inf" and "nan".
    if (unsignedPart.empty() || !(std::isdigit(static_cast<unsigned char>(unsignedPart.front())) || unsignedPart.front() == '.'
                                  || unsignedPart.front() == ','))
        return std::nullopt;
    // from_chars takes no leading '+', so it is dropped here, and commas become points: "-0,5"
    // parses as -0.5. "1,2,3" becomes "1.2.3", where from_chars stops early and the end check
    // fails; "1e999" fails as out of range.
    std::string plain(text.starts_with('+') ? text.substr(1) : text);
    std::replace(plain.begin(), plain.end(), ',', '.');
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size())
        return std::nullopt;
    return value;
}

// Gives an inclusive range: (100, 2) gives "100..101". A 32-bit first keeps first + count - 1 from
// wrapping at 65535.
std::string registersText(std::uint32_t first, std::size_t count)
{
    return count == 1 ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(first + count - 1);
}

// One parameter line; the first problem, if any, as the message says it.
class ParameterLine {
public:
    // Keeps references to the fields and to the parameters taken so far, so both must outlive the
    // object. The line number is stored so that later lines can name it in their messages.
    ParameterLine(const std::vector<std::string_view>& fields, std::size_t line,
                  const std::vector<CatalogueParameter>& earlier)
        : m_fields(fields), m_earlier(earlier)
    {
        m_parameter.line = line;
    }

    // The field count is checked before any field is indexed. The steps then run in order and stop
    // at the first problem. The order matters: readRegisters sets the form that readLimits reads.
    std::optional<std::string> read()
    {
        if (m_fields.size() != kParameterFields)
            return "ожидается " + std::to_string(kParameterFields) + " полей через \";\" (" + std::string(kParameterLine)
                   + "), а здесь " + std::to_string(m_fields.size());
        m_parameter.unit = m_fields[4];
        for (auto step : {&ParameterLine::readPage, &ParameterLine::readName, &ParameterLine::readRegisters,
                          &ParameterLine::readLimits, &ParameterLine::readWritable}) {
            if (auto problem = (this->*step)())
                return problem;
        }
        return std::nullopt;
    }

    CatalogueParameter& parameter() { return m_parameter; }

private:
    std::optional<std::string> readPage()
    {
        const auto page = pageOf(m_fields[0]);
        // An unknown caption gets a message that lists every allowed caption, separated by commas.
        if (!page) {
            std::string known;
            for (std::string_view caption : kParameterPageCaptions)
                known += (known.empty() ? "" : ", ") + std::string(caption);
            return "неизвестная страница " + inQuotes(m_fields[0]) + "; допустимы: " + known;
        }
        m_parameter.page = *page;
        return std::nullopt;
    }

    std::optional<std::string> readName()
    {
        const std::string_view name = m_fields[1];
        if (name.empty())
            return std::string("пустое имя параметра; имя пишут во втором поле");
        // orvanic-cli takes a parameter as NAME=VALUE.
        if (name.find('=') != std::string_view::npos)
            return "имя параметра " + inQuotes(name)
                   + " содержит \"=\"; уберите этот знак: в orvanic-cli параметр задают как ИМЯ=ЗНАЧЕНИЕ";
        // Names are compared exactly, so two names that differ only in case are both accepted.
        for (const CatalogueParameter& other : m_earlier)
            if (other.name == name)
                return "параметр " + inQuotes(name) + " уже описан на строке " + std::to_string(other.line)
                       + "; дайте параметру другое имя";
        m_parameter.name = name;
        return std::nullopt;
    }

    std::optional<std::string> readRegisters()
    {
        const auto first = registerOf(m_fields[2]);
        if (!first)
            return "регистр " + inQuotes(m_fields[2]) + " — ожидается целое число от 0 до " + std::string(kLastRegister);
        const auto form = formOf(m_fields[3]);
        if (!form)
            return "неизвестная форма " + inQuotes(m_fields[3]) + "; допустимы: float, int16, int32";
        m_parameter.firstRegister = *first;
        m_parameter.form = *form;
        const std::size_t count = registerCount(*form);
        // `*first` is promoted before the sum. A two-register form at 65535 therefore gives 65536,
        // which exceeds 0xFFFF and is refused.
        if (*first + count - 1 > 0xFFFF)
            return "форма " + std::string(formName(*form)) + " занимает " + std::to_string(count)
                   + " регистра, с регистра " + std::to_string(*first) + " параметр выходит за последний регистр "
                   + std::string(kLastRegister);
        for (const CatalogueParameter& other : m_earlier) {
            const std::size_t otherCount = registerCount(other.form);
            // Half-open ranges overlap when each starts before the other ends. A float at 10
            // (10..11) overlaps an int16 at 11 but not one at 12.
            if (*first < other.firstRegister + otherCount && other.firstRegister < *first + count)
                return "регистры " + registersText(*first, count) + " пересекаются с регистрами "
                       + registersText(other.firstRegister, otherCount) + " параметра " + inQuotes(other.name)
                       + " со строки " + std::to_string(other.line);
        }
        return std::nullopt;
    }

    // Each limit is checked on its own first, then the pair. For int16, an empty minimum with a
    // maximum of 5 gives -32768..5.
    std::optional<std::string> readLimits()
    {
        const FormInfo& info = infoOf(m_parameter.form);
        if (auto problem = readLimit(m_fields[5], "минимум", info.lower, m_parameter.lower))
            return problem;
        if (auto problem = readLimit(m_fields[6], "максимум", info.upper, m_parameter.upper))
            return problem;
        if (m_parameter.lower > m_parameter.upper)
            return "минимум " + inQuotes(m_fields[5]) + " больше максимума " + inQuotes(m_fields[6]);
        return std::nullopt;
    }

    // An empty field takes `formBound` with no further check. The bound test comes before the
    // whole-number test, so "40000" for int16 is reported as out of range and "1,5" for int32 as
    // not whole.
    std::optional<std::string> readLimit(std::string_view text, std::string_view what, double formBound, double& limit)
    {
        const FormInfo& info = infoOf(m_parameter.form);
        if (text.empty()) {
            limit = formBound;
            return std::nullopt;
        }
        const auto value = limitNumber(text);
        if (!value)
            return std::string(what) + " " + inQuotes(text)
                   + " — не число; ожидается число с точкой или запятой, например 0,001 или -2, или пустое поле";
        if (*value < info.lower || *value > info.upper)
            return std::string(what) + " " + inQuotes(text) + " вне пределов формы " + std::string(info.name) + ": "
                   + std::string(info.range);
        if (m_parameter.form != ParameterForm::Float && std::trunc(*value) != *value)
            return std::string(what) + " " + inQuotes(text) + " — форма " + std::string(info.name)
                   + " хранит только целые числа";
        limit = *value;
        return std::nullopt;
    }

    std::optional<std::string> readWritable()
    {
        const std::string_view text = m_fields[7];
        // Only the exact words да and нет are accepted; capitals or other spellings fail.
        if (text != "да" && text != "нет")
            return "в поле «запись» " + inQuotes(text) + "; ожидается да или нет";
        m_parameter.writable = text == "да";
        return std::nullopt;
    }

    const std::vector<std::string_view>& m_fields;
    const std::vector<CatalogueParameter>& m_earlier;
    CatalogueParameter m_parameter;
};

// Each reader serves one read. `m_expected` only moves forward, from Encoding to Model to
// Parameters.
class CatalogueReader {
public:
    explicit CatalogueReader(std::string_view fileName) : m_fileName(fileName) {}

    // Lines end at '\n', and a '\r' before it is dropped, so both line endings work. A trailing
    // newline adds no empty line, and a last line without one is still read. `number` counts every
    // line, blanks and comments included, so messages match the file's own line numbers.
    std::variant<ParameterCatalogue, CatalogueError> read(std::string_view bytes)
    {
        if (bytes.starts_with(kBom))
            bytes.remove_prefix(kBom.size());
        std::size_t number = 0;
        for (std::size_t start = 0; start < bytes.size();) {
            const auto end = bytes.find('\n', start);
            std::string_view line = bytes.substr(start, end == std::string_view::npos ? end : end - start);
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            if (auto problem = take(trimmed(line), ++number))
                return error(number, *problem);
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        // What is missing is missing after the last line.
        switch (m_expected) {
        case Expected::Encoding:
            return error(number + 1, "нет строки encoding;UTF-8 или encoding;Windows-1251, которой начинается каталог");
        case Expected::Model:
            return error(number + 1, "нет строки model;ОБОЗНАЧЕНИЕ после строки encoding");
        // Once the model line has been read, the only remaining failure is a catalogue with no
        // parameters.
        case Expected::Parameters:
            if (m_catalogue.parameters.empty())
                return error(number + 1, "нет ни одного параметра; опишите их строками " + std::string(kParameterLine));
        }
        return m_catalogue;
    }

private:
    enum class Expected { Encoding, Model, Parameters };

    std::optional<std::string> take(std::string_view line, std::size_t number)
    {
        // A comment or an empty line may hold any bytes: it is never decoded.
        if (line.empty() || line.front() == '#')
            return std::nullopt;
        // The encoding line is split from the raw bytes before any decoding. Later lines go
        // through cp1251ToUtf8 when Windows-1251 was declared, and must otherwise pass validUtf8.
        if (m_expected == Expected::Encoding)
            return takeEncoding(withoutEmptyTail(fieldsOf(line)));
        std::string text;
        if (m_windows1251) {
            text = cp1251ToUtf8(line);
        } else if (validUtf8(line)) {
            text = line;
        } else {
            return std::string("текст не в кодировке UTF-8; сохраните файл в UTF-8 или укажите encoding;Windows-1251");
        }
        const auto fields = fieldsOf(text);
        // A spreadsheet saves an empty row as bare separators.
        if (allEmpty(fields))
            return std::nullopt;
        if (m_expected == Expected::Model)
            return takeModel(withoutEmptyTail(fields));
        // The line is checked against the parameters of the lines above it and appended only when
        // all its steps pass.
        ParameterLine parameterLine(fields, number, m_catalogue.parameters);
        if (auto problem = parameterLine.read())
            return problem;
        m_catalogue.parameters.push_back(std::move(parameterLine.parameter()));
        return std::nullopt;
    }

    std::optional<std::string> takeEncoding(const std::vector<std::string_view>& fields)
    {
        // The key must be exactly "encoding" in lower case, while the name ignores ASCII case. So
        // "encoding;utf-8" passes and "Encoding;UTF-8" does not.
        if (fields.size() == 2 && fields[0] == "encoding") {
            if (sameIgnoringAsciiCase(fields[1], "UTF-8")) {
                m_expected = Expected::Model;
                return std::nullopt;
            }
            if (sameIgnoringAsciiCase(fields[1], "Windows-1251")) {
                m_windows1251 = true;
                m_expected = Expected::Model;
                return std::nullopt;
            }
            // The name is shown only when it can be shown as it is.
            return "неизвестная кодировка" + (validUtf8(fields[1]) ? " " + inQuotes(fields[1]) : std::string())
                   + "; допустимы: UTF-8, Windows-1251";
        }
        return std::string("каталог начинается строкой encoding;UTF-8 или encoding;Windows-1251 (перед ней допустимы "
                           "только пустые строки и комментарии с #)");
    }

    std::optional<std::string> takeModel(const std::vector<std::string_view>& fields)
    {
        // "model;" loses its empty tail and, like a bare "model", gets the empty-designation
        // message. "model;A;B" has three fields and gets the general message.
        if (fields[0] == "model" && fields.size() <= 2) {
            if (fields.size() < 2 || fields[1].empty())
                return std::string("пустое обозначение модели; ожидается model;ОБОЗНАЧЕНИЕ, например model;A60.1");
            m_catalogue.model = fields[1];
            m_expected = Expected::Parameters;
            return std::nullopt;
        }
        return std::string("после строки encoding ожидается строка model;ОБОЗНАЧЕНИЕ, например model;A60.1");
    }

    // A period is added to every message here, so problem texts are written without one.
    CatalogueError error(std::size_t line, std::string_view what) const
    {
        return CatalogueError{"Каталог параметров " + inQuotes(m_fileName) + ", строка " + std::to_string(line) + ": "
                              + std::string(what) + "."};
    }

    std::string m_fileName;
    Expected m_expected = Expected::Encoding;
    bool m_windows1251 = false;
    ParameterCatalogue m_catalogue;
};

// `index` counts 16-bit registers, each stored big-endian: the bytes 0x12 0x34 give 0x1234. The
// caller must supply at least 2 * (index + 1) bytes.
std::uint16_t registerAt(std::span<const std::uint8_t> bytes, std::size_t index)
{
    return static_cast<std::uint16_t>((bytes[2 * index] << 8) | bytes[2 * index + 1]);
}

void appendRegister(std::vector<std::uint8_t>& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Both two-register forms keep the low 16-bit half in the first register.
std::uint32_t twoRegisterWord(std::span<const std::uint8_t> bytes)
{
    // For the bytes 00 01 00 02, the registers are 0x0001 and 0x0002, giving 0x00020001.
    return (std::uint32_t{registerAt(bytes, 1)} << 16) | registerAt(bytes, 0);
}

// The inverse of twoRegisterWord: 0x00020001 gives the bytes 00 01 00 02.
std::vector<std::uint8_t> twoRegisterBytes(std::uint32_t word)
{
    std::vector<std::uint8_t> bytes;
    appendRegister(bytes, static_cast<std::uint16_t>(word & 0xFFFF));
    appendRegister(bytes, static_cast<std::uint16_t>(word >> 16));
    return bytes;
}

}  // namespace

std::string_view formName(ParameterForm form)
{
    return infoOf(form).name;
}

std::size_t registerCount(ParameterForm form)
{
    return infoOf(form).registers;
}

std::variant<ParameterCatalogue, CatalogueError> parseCatalogue(std::string_view bytes, std::string_view fileName)
{
    // A fresh reader per call, so no state carries over from one catalogue to the next.
    return CatalogueReader(fileName).read(bytes);
}

std::variant<ParameterCatalogue, CatalogueError> loadCatalogue(const std::filesystem::path& file)
{
    const std::string name = file.string();
    const WholeFile read = readWholeFile(file, kCatalogueMaxBytes);
    // Any non-zero error is reported through fileErrorText. The path string names the file here
    // and in every parse message.
    if (read.error != 0)
        return CatalogueError{"Не удалось прочитать каталог параметров " + inQuotes(name) + ": "
                              + fileErrorText(read.error) + "."};
    return parseCatalogue(read.bytes, name);
}

// `bytes` must hold registerCount(form) registers. The integer forms reinterpret the unsigned bits
// as signed, so register 0xFFFF reads as -1.
double decodeParameterValue(ParameterForm form, std::span<const std::uint8_t> bytes)
{
    switch (form) {
    case ParameterForm::Float: {
        // The archive's reading of a single, with the device's overflow value.
        const std::uint32_t word = twoRegisterWord(bytes);
        // The high byte of the word comes first in DecodeFloat's arguments.
        return DecodeFloat(static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                           static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word));
    }
    case ParameterForm::Int16: return static_cast<std::int16_t>(registerAt(bytes, 0));
    case ParameterForm::Int32: return static_cast<std::int32_t>(twoRegisterWord(bytes));
    }
    return 0;
}

// llround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The result is cast
// to the register width, so -1 becomes 0xFFFF. Float values are narrowed to a single before their
// bits are taken.
std::vector<std::uint8_t> encodeParameterValue(ParameterForm form, double value)
{
    switch (form) {
    case ParameterForm::Float: return twoRegisterBytes(std::bit_cast<std::uint32_t>(static_cast<float>(value)));
    case ParameterForm::Int16: {
        std::vector<std::uint8_t> bytes;
        appendRegister(bytes, static_cast<std::uint16_t>(std::llround(value)));
        return bytes;
    }
    case ParameterForm::Int32: return twoRegisterBytes(static_cast<std::uint32_t>(std::llround(value)));
    }
    return {};
}

// The integer forms are rounded and printed without any separator; only float uses
// decimalSeparator, through numberText at single precision.
std::string parameterValueText(ParameterForm form, double value, std::string_view decimalSeparator)
{
    if (form == ParameterForm::Float)
        return numberText(static_cast<float>(value), decimalSeparator);
    return std::to_string(std::llround(value));
}

}  // namespace orvanic
