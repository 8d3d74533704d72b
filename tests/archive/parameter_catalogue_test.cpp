// The parameter catalogue: which files are read and into what, the one
// message a bad file gives, and the register codecs of the three forms.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "archive/parameter_catalogue.h"
#include "link/cp1251.h"
#include "link/value_codec.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;
using enum ParameterForm;

// Checks that parseCatalogue turns a semicolon-separated text into a model name and a list of
// parameters, each with its page, first register, form, unit, limits, write flag and source line.
// It also checks that every rejected file gives one CatalogueError whose text names the file and
// the line. loadCatalogue is then tried on the simulator's file, a missing path and a folder. The
// value codec is checked on the register layout, rounding and text of the int16, int32 and float
// forms. kFloatBound is the float maximum written out to eight digits, and empty or written-out
// float limits are expected to equal exactly this double, not the exact largest single.
constexpr double kFloatBound = 3.4028235e38;

// Builds an expected parameter in field order: page index, name, first register, form, unit, lower
// and upper limit, writable, and the 1-based line of the file it came from. The cases show that
// the page index follows the page name: Основные 0, Расширенные 1, Коэффициенты 2, Параметры среды
// 3.
CatalogueParameter parameter(std::size_t page, std::string name, std::uint16_t first, ParameterForm form,
                             std::string unit, double lower, double upper, bool writable, std::size_t line)
{
    return {page, std::move(name), first, form, std::move(unit), lower, upper, writable, line};
}

TEST(ParameterCatalogue, ReadsGoodFiles)
{
    // One input file, a label for failure output, and the catalogue it must parse into.
    struct Case {
        const char* what;
        std::string bytes;
        ParameterCatalogue expected;
    };
    const Case cases[] = {
        {"minimal",
         "encoding;UTF-8\nmodel;B8\nОсновные;Сетевой адрес;1000;int16;;1;247;да\n",
         {"B8", {parameter(0, "Сетевой адрес", 1000, Int16, "", 1, 247, true, 3)}}},
        {"BOM, CRLF, blanks around fields, no newline at the end",
         "\xEF\xBB\xBF" "encoding ; utf-8\r\n\r\n model;A60.1\t\r\n"
         "Коэффициенты ;\tВес импульса ; 1040 ; float ; л/имп ; 0,5 ; 10 ; нет",
         {"A60.1", {parameter(2, "Вес импульса", 1040, Float, "л/имп", 0.5, 10, false, 4)}}},
        {"comments anywhere, holding any bytes",
         "# \xFF\xFE not text\n  \t\n\t# comment\nencoding;UTF-8\n# x\nmodel;SIM\n#\n"
         "Расширенные;Отсечка;1020;float;м3/ч;0;100;да\n   # \xC0\n"
         "Параметры среды;Плотность;1064;float;кг/м3;900;1100;нет\n",
         {"SIM",
          {parameter(1, "Отсечка", 1020, Float, "м3/ч", 0, 100, true, 8),
           parameter(3, "Плотность", 1064, Float, "кг/м3", 900, 1100, false, 10)}}},
        {"Windows-1251, its Cyrillic converted",
         utf8ToCp1251("encoding;windows-1251\nmodel;C10.1\nПараметры среды;Давление;7;float;атм;0;16;да\n"),
         {"C10.1", {parameter(3, "Давление", 7, Float, "атм", 0, 16, true, 3)}}},
        {"empty limits are the form's own bounds",
         "encoding;UTF-8\nmodel;X\n"
         "Основные;a;0;int16;;;;нет\nОсновные;b;1;int32;;;;нет\nОсновные;c;3;float;;;;нет\nОсновные;d;5;int16;;-1;;нет\n",
         {"X",
          {parameter(0, "a", 0, Int16, "", -32768, 32767, false, 3),
           parameter(0, "b", 1, Int32, "", -2147483648.0, 2147483647, false, 4),
           parameter(0, "c", 3, Float, "", -kFloatBound, kFloatBound, false, 5),
           parameter(0, "d", 5, Int16, "", -1, 32767, false, 6)}}},
        {"decimals with ',' or '.', signs, exponents, the forms' bounds written out",
         "encoding;UTF-8\nmodel;X\n"
         "Коэффициенты;a;10;float;;-0,001;1.5e3;да\n"
         "Коэффициенты;b;12;float;;-3,4028235e38;+3.4028235E38;да\n"
         "Коэффициенты;c;14;int32;;-2147483648;2147483647;да\n"
         "Коэффициенты;d;16;int16;;-32768;2,0;да\n",
         {"X",
          {parameter(2, "a", 10, Float, "", -0.001, 1500, true, 3),
           parameter(2, "b", 12, Float, "", -kFloatBound, kFloatBound, true, 4),
           parameter(2, "c", 14, Int32, "", -2147483648.0, 2147483647, true, 5),
           parameter(2, "d", 16, Int16, "", -32768, 2, true, 6)}}},
        {"as a spreadsheet saves it: rows padded with empty fields",
         "encoding;UTF-8;;;;;;\nmodel;SIM;;;;;;\n;;;;;;;\nОсновные;a;65534;float;;;;да\n",
         {"SIM", {parameter(0, "a", 65534, Float, "", -kFloatBound, kFloatBound, true, 4)}}},
        {"touching registers and equal limits",
         "encoding;UTF-8\nmodel;X\nОсновные;a;0;int32;;5;5;да\nОсновные;b;2;int16;;;;да\nОсновные;c;65535;int16;;;;да\n",
         {"X",
          {parameter(0, "a", 0, Int32, "", 5, 5, true, 3), parameter(0, "b", 2, Int16, "", -32768, 32767, true, 4),
           parameter(0, "c", 65535, Int16, "", -32768, 32767, true, 5)}}},
    };
    for (const Case& c : cases) {
        // The name passed here is the one the error texts quote, as the bad-file test checks.
        const auto result = parseCatalogue(c.bytes, "k.csv");
        // A parse error reports its text and skips the comparison, so one failing case does not
        // hide the results of the rest.
        if (const auto* error = std::get_if<CatalogueError>(&result)) {
            ADD_FAILURE() << c.what << ": " << error->text;
            continue;
        }
        // Equality covers every field, including the source line and the limits filled in from the
        // form's bounds.
        EXPECT_EQ(std::get<ParameterCatalogue>(result), c.expected) << c.what;
    }
}

TEST(ParameterCatalogue, BadFileGivesOneMessageNamingTheLine)
{
    const std::string head = "encoding;UTF-8\nmodel;X\n";  // parameters start on line 3
    const std::string first = "Основные;A;1000;int32;;;;да\n";
    struct Case {
        std::string bytes;
        std::size_t line;
        std::string part;
    };
    // Where something is missing, the reported line is the one after the last line read: an empty
    // input gives 1, three comment and blank lines give 4, and the header alone gives 3. Names
    // must be unique across pages, so "A" on Расширенные clashes with "A" on Основные. A float at
    // 999 covers 999..1000 and is reported against A at 1000..1001, not against B at 1002. The
    // writable field takes only да or нет, and an empty field is refused too.
    const Case cases[] = {
        {"", 1, "нет строки encoding;UTF-8 или encoding;Windows-1251"},
        {"# only\n\n# comments\n", 4, "нет строки encoding"},
        {"model;X\nencoding;UTF-8\n", 1, "каталог начинается строкой encoding;UTF-8"},
        {"encoding;KOI8-R\n", 1, "неизвестная кодировка \"KOI8-R\"; допустимы: UTF-8, Windows-1251"},
        {"encoding;\xEA\xEE\xE8\n", 1, "неизвестная кодировка; допустимы"},
        {"encoding;UTF-8\n", 2, "нет строки model;ОБОЗНАЧЕНИЕ"},
        {"encoding;UTF-8\nОсновные;A;1;int16;;;;да\n", 2, "ожидается строка model;ОБОЗНАЧЕНИЕ"},
        {"encoding;UTF-8\nmodel; \n", 2, "пустое обозначение модели"},
        {head, 3, "нет ни одного параметра"},
        {head + "# nothing\n\n", 5, "нет ни одного параметра"},
        {head + "Основные;\xCF\xE0\xF0\xE0\xEC\xE5\xF2\xF0;1;int16;;;;да\n", 3, "не в кодировке UTF-8"},
        {head + "Основные;A;1;int16;;;да\n", 3, "ожидается 8 полей через \";\""},
        {head + "Основные;A;1;int16;;;;да;\n", 3, "а здесь 9"},
        {head + "Прочее;A;1;int16;;;;да\n", 3,
         "неизвестная страница \"Прочее\"; допустимы: Основные, Расширенные, Коэффициенты, Параметры среды."},
        {utf8ToCp1251("encoding;Windows-1251\nmodel;X\nПрочее;A;1;int16;;;;да\n"), 3, "страница \"Прочее\""},
        {head + "Основные; ;1;int16;;;;да\n", 3, "пустое имя параметра"},
        {head + "Основные;K=1;1;int16;;;;да\n", 3, "содержит \"=\""},
        {head + first + "Основные;B;1;int16;;;;да\nРасширенные;A;2;int16;;;;да\n", 5, "\"A\" уже описан на строке 3"},
        {head + "Основные;A;65536;int16;;;;да\n", 3, "регистр \"65536\" — ожидается целое число от 0 до 65535"},
        {head + "Основные;A;-1;int16;;;;да\n", 3, "регистр \"-1\""},
        {head + "Основные;A;;int16;;;;да\n", 3, "регистр \"\""},
        {head + "Основные;A;1x;int16;;;;да\n", 3, "регистр \"1x\""},
        {head + "Основные;A;1;double;;;;да\n", 3, "неизвестная форма \"double\"; допустимы: float, int16, int32"},
        {head + "Основные;A;65535;int32;;;;да\n", 3, "выходит за последний регистр 65535"},
        {head + first + "Основные;B;1001;float;;;;да\n", 4,
         "регистры 1001..1002 пересекаются с регистрами 1000..1001 параметра \"A\" со строки 3"},
        {head + first + "Основные;B;1002;int16;;;;да\nОсновные;C;999;float;;;;да\n", 5, "параметра \"A\" со строки 3"},
        {head + first + "Основные;B;1001;int16;;;;да\n", 4, "регистры 1001 пересекаются"},
        {head + "Основные;A;1;float;;abc;;да\n", 3, "минимум \"abc\" — не число"},
        {head + "Основные;A;1;float;;1,2,3;;да\n", 3, "минимум \"1,2,3\" — не число"},
        {head + "Основные;A;1;float;;1e;;да\n", 3, "минимум \"1e\" — не число"},
        {head + "Основные;A;1;float;;inf;;да\n", 3, "минимум \"inf\" — не число"},
        {head + "Основные;A;1;float;;;-;да\n", 3, "максимум \"-\" — не число"},
        {head + "Основные;A;1;float;;;1e39;да\n", 3, "максимум \"1e39\" вне пределов формы float"},
        {head + "Основные;A;1;int16;;;40000;да\n", 3, "максимум \"40000\" вне пределов формы int16: от -32768 до 32767"},
        {head + "Основные;A;1;int32;;-2147483649;;да\n", 3, "минимум \"-2147483649\" вне пределов формы int32"},
        {head + "Основные;A;1;int16;;0,5;;да\n", 3, "минимум \"0,5\" — форма int16 хранит только целые числа"},
        {head + "Основные;A;1;float;;10;5;да\n", 3, "минимум \"10\" больше максимума \"5\""},
        {head + "Основные;A;1;float;;;;yes\n", 3, "в поле «запись» \"yes\"; ожидается да или нет"},
        {head + "Основные;A;1;float;;;;\n", 3, "ожидается да или нет"},
    };
    // Each case checks only the prefix with file and line, one expected fragment and the final
    // full stop, so the wording around the fragment can change without breaking the test.
    for (const Case& c : cases) {
        const auto result = parseCatalogue(c.bytes, "k.csv");
        const auto* error = std::get_if<CatalogueError>(&result);
        if (error == nullptr) {
            ADD_FAILURE() << "taken: " << c.bytes;
            continue;
        }
        const std::string prefix = "Каталог параметров \"k.csv\", строка " + std::to_string(c.line) + ": ";
        EXPECT_TRUE(error->text.starts_with(prefix)) << error->text;
        EXPECT_NE(error->text.find(c.part), std::string::npos) << error->text;
        EXPECT_TRUE(error->text.ends_with(".")) << error->text;
    }
}

// Reads the catalogue file shipped for the simulator and pins its model, its 14 parameters and two
// sample rows, so any edit to that file shows up here.
TEST(ParameterCatalogue, SimulatorExampleIsRead)
{
    const auto result = loadCatalogue(ORVANIC_SIM_CATALOGUE);
    // gtest evaluates a streamed message only when the assertion fails, so
    // std::get<CatalogueError> is reached only when the result holds an error.
    ASSERT_TRUE(std::holds_alternative<ParameterCatalogue>(result)) << std::get<CatalogueError>(result).text;
    const auto& catalogue = std::get<ParameterCatalogue>(result);
    EXPECT_EQ(catalogue.model, "SIM");
    ASSERT_EQ(catalogue.parameters.size(), 14u);
    EXPECT_EQ(catalogue.parameters[1], parameter(0, "Заводской номер", 1001, Int32, "", -2147483648.0, 2147483647,
                                                 false, 8));
    EXPECT_EQ(catalogue.parameters[7], parameter(2, "Вес импульса канала 1", 1040, Float, "л/имп", 0.001, 1000, true, 14));
}

// A path that cannot be read gives a message with the path and the reason but no line number, and
// a folder has its own reason.
TEST(ParameterCatalogue, UnreadableFileSaysWhy)
{
    test::TempDir dir;
    const auto missing = dir.path() / "B8.csv";
    EXPECT_EQ(std::get<CatalogueError>(loadCatalogue(missing)).text,
              "Не удалось прочитать каталог параметров \"" + missing.string() + "\": нет такого файла или папки.");
    EXPECT_EQ(std::get<CatalogueError>(loadCatalogue(dir.path())).text,
              "Не удалось прочитать каталог параметров \"" + dir.path().string() + "\": это папка.");
    // A file that is there but wrong is named the same way in the line's message.
    const auto bad = dir.write("A60.1.csv", "encoding;UTF-8\n");
    EXPECT_EQ(std::get<CatalogueError>(loadCatalogue(bad)).text,
              "Каталог параметров \"" + bad.string() + "\", строка 2: нет строки model;ОБОЗНАЧЕНИЕ после строки encoding.");
}

TEST(ParameterValueCodec, FormsInTheirRegisters)
{
    struct Case {
        ParameterForm form;
        Bytes bytes;
        double value;
    };
    // Int16 is one register, high byte first, so {0xFF, 0xFB} is 0xFFFB, which is -5 in two's
    // complement. For int32, {0x23, 0x45, 0x00, 0x01} is low register 0x2345 then high register
    // 0x0001, giving 0x00012345. Float follows the same register order, so 12.5 puts 0x4148 in the
    // second pair.
    const Case cases[] = {
        {Int16, {0x00, 0x05}, 5},
        {Int16, {0xFF, 0xFB}, -5},
        {Int16, {0x80, 0x00}, -32768},
        {Int16, {0x7F, 0xFF}, 32767},
        // The low half first, each register high byte first.
        {Int32, {0x23, 0x45, 0x00, 0x01}, 0x12345},
        {Int32, {0xFF, 0xFB, 0xFF, 0xFF}, -5},
        {Int32, {0x00, 0x00, 0x80, 0x00}, -2147483648.0},
        {Int32, {0xFF, 0xFF, 0x7F, 0xFF}, 2147483647},
        // 12.5 is 0x41480000.
        {Float, {0x00, 0x00, 0x41, 0x48}, 12.5},
        {Float, {0x00, 0x00, 0xC0, 0x00}, -2},
        {Float, {0x12, 0x6F, 0x3A, 0x83}, static_cast<double>(0.001f)},
        {Float, {0x00, 0x00, 0x00, 0x00}, 0},
    };
    // The byte count must be two per register of the form; the bytes must decode to the value, and
    // the value must encode back to the same bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(registerCount(c.form) * 2, c.bytes.size()) << formName(c.form);
        EXPECT_EQ(decodeParameterValue(c.form, c.bytes), c.value) << formName(c.form) << " " << c.value;
        EXPECT_EQ(encodeParameterValue(c.form, c.value), c.bytes) << formName(c.form) << " " << c.value;
    }
    // A float the device cannot hold reads as the archive reads it.
    EXPECT_EQ(decodeParameterValue(Float, Bytes{0x00, 0x00, 0x7F, 0xC0}), kDeviceOverflowValue);
    // A written float is the nearest single; an integer is rounded.
    EXPECT_EQ(encodeParameterValue(Float, 0.001), encodeParameterValue(Float, static_cast<double>(0.001f)));
    // Integers are rounded to the nearest whole number: 4.6 becomes 5, and -4.6 becomes -5, whose
    // int32 form is low register 0xFFFB then high register 0xFFFF.
    EXPECT_EQ(encodeParameterValue(Int16, 4.6), (Bytes{0x00, 0x05}));
    EXPECT_EQ(encodeParameterValue(Int32, -4.6), (Bytes{0xFF, 0xFB, 0xFF, 0xFF}));
}

TEST(ParameterValueCodec, WrittenValueReadsBack)
{
    struct Case {
        ParameterForm form;
        double value;
        double readBack;
    };
    // Values at the integer limits survive a write and read unchanged. A float reads back as the
    // nearest single, so 0.1 returns as 0.1f, while 3.4028234663852886e38 is itself the largest
    // single and returns exactly.
    const Case cases[] = {
        {Int16, -32768, -32768}, {Int16, -1, -1},       {Int16, 0, 0},
        {Int16, 32767, 32767},   {Int32, -2147483648.0, -2147483648.0},
        {Int32, -70000, -70000}, {Int32, 2147483647, 2147483647},
        {Float, 0.1, static_cast<double>(0.1f)},         {Float, -1e-30, static_cast<double>(-1e-30f)},
        {Float, 3.4028234663852886e38, 3.4028234663852886e38},
        {Float, 1234.5, 1234.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeParameterValue(c.form, encodeParameterValue(c.form, c.value)), c.readBack)
            << formName(c.form) << " " << c.value;
}

TEST(ParameterValueCodec, ValueTexts)
{
    // The third argument is the decimal separator used for a fractional float. Whole values print
    // with no fraction, and the int32 minimum prints in full without an exponent.
    EXPECT_EQ(parameterValueText(Float, 12.5, ","), "12,5");
    EXPECT_EQ(parameterValueText(Float, -2.25, "."), "-2.25");
    EXPECT_EQ(parameterValueText(Float, 0, ","), "0");
    EXPECT_EQ(parameterValueText(Int16, -5, ","), "-5");
    EXPECT_EQ(parameterValueText(Int32, 1234, ","), "1234");
    EXPECT_EQ(parameterValueText(Int32, -2147483648.0, ","), "-2147483648");
}

}  // namespace
}  // namespace orvanic
