/*
 * Tests the params read and write commands over Modbus against the simulator running the example
 * catalogue's model. ParamsFixture owns a temporary data folder with the catalogue installed and a
 * simulator that records each request. Its params builds the command line, writeRequests counts
 * writes in that record, and log reads parameters.log. Tests check output columns, the record and
 * the log, so a refused write can be shown to have sent and logged nothing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <sys/stat.h>

#include "support/run_program.h"
#include "support/sim_catalogue.h"
#include "support/sim_process.h"

namespace orvanic {
namespace {

// The simulator as the example catalogue's model, its requests recorded,
// and a data folder holding the catalogue.
struct ParamsFixture {
    // Members start in declaration order (dir, requests, sim), so dir exists before requests is
    // built from it and before sim gets its --record path.
    explicit ParamsFixture(std::string_view scenario = {})
        : requests(dir.path() / "requests.txt")
        , sim({"--record", requests.string()}, std::string(test::kSimModelScenario) + std::string(scenario))
    {
        test::installSimCatalogue(dir.path());
    }

    // The address defaults to 1. --data-folder points at dir, where installSimCatalogue put the
    // catalogue.
    test::ProgramResult params(std::vector<std::string> args, std::string address = "1") const
    {
        std::vector<std::string> command = {ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", "modbus",
                                            "--address", address, "params"};
        command.insert(command.end(), args.begin(), args.end());
        command.insert(command.end(), {"--data-folder", dir.path().string()});
        return test::runProgram(command, dir.path());
    }
    // Counts recorded request lines with "10" at offset 3 and takes each as one write request.
    int writeRequests() const
    {
        std::istringstream lines(test::readFile(requests));
        int writes = 0;
        for (std::string line; std::getline(lines, line);)
            writes += line.substr(3, 2) == "10";
        return writes;
    }
    // Gives an empty string when no write was ever logged, so tests can compare with "".
    std::string log() const
    {
        const auto file = dir.path() / "parameters.log";
        return std::filesystem::exists(file) ? test::readFile(file) : std::string();
    }

    test::TempDir dir;
    std::filesystem::path requests;
    test::SimProcess sim;
};

TEST(CliParams, ReadPrintsNameValueAndUnitByTheModelsCatalogue)
{
    const ParamsFixture f;
    const auto r = f.params({"read"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = test::splitLines(r.out);
    ASSERT_EQ(lines.size(), 14u) << r.out;
    EXPECT_EQ(lines[0], "Номер узла учёта\t3\t");
    EXPECT_EQ(lines[1], "Заводской номер\t1234\t");
    EXPECT_EQ(lines[6], "Договорной расход\t12.5\tм3/ч");
    EXPECT_EQ(lines[10], "Поправка термометра 2\t-0.25\t°С");
    EXPECT_EQ(lines[13], "Плотность воды\t998\tкг/м3");
    EXPECT_EQ(r.err, "");
}

TEST(CliParams, ReadWithoutACatalogueShowsTheRegistersAndSaysWhy)
{
    const ParamsFixture f;
    // With no catalogue the registers are listed by number and status stays 0. stderr names the
    // path looked in.
    std::filesystem::remove_all(f.dir.path() / "catalogues");
    const auto r = f.params({"read"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Регистр 0\t")) << r.out;
    EXPECT_NE(r.err.find("Каталог параметров модели SIM не найден."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((f.dir.path() / "catalogues" / "SIM.csv").string()), std::string::npos) << r.err;

    // A catalogue named on the command line that cannot be used is refused.
    const auto named = f.params({"read", "--catalogue", (f.dir.path() / "none.csv").string()});
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_EQ(named.out, "");
}

// A FIFO where a catalogue is looked for, or named as one, is refused at
// once: it would hold the read for good.
TEST(CliParams, ACatalogueThatIsAFifoIsRefusedAtOnce)
{
    const ParamsFixture f;
    const auto model = f.dir.path() / "catalogues" / "SIM.csv";
    std::filesystem::remove(model);
    ASSERT_EQ(::mkfifo(model.c_str(), 0600), 0);
    // Once found by lookup and once named with --catalogue. Only the lookup falls back with status
    // 0; the named one gives 2.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"read"}, {"read", "--catalogue", model.string()}}) {
        SCOPED_TRACE(args.size());
        const auto started = std::chrono::steady_clock::now();
        const auto r = f.params(args);
        // A FIFO opened for reading would wait for a writer, so the refusal must come within 10 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_NE(r.err.find("Не удалось прочитать каталог параметров \"" + model.string()
                             + "\": это не обычный файл (канал или устройство)."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.exitCode, args.size() == 1 ? 0 : 2);
    }
}

TEST(CliParams, WriteChecksSendsReadsBackAndRecords)
{
    const ParamsFixture f;
    // Two writes at once. The password is case-sensitive: the lowercase form is refused in
    // RefusedWritesSendNothing.
    const auto r = f.params({"write", "Номер узла учёта=12", "Вес импульса канала 2=0.5", "--password", "B*X*Q*"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Columns: name, old value, new value, result.
    EXPECT_EQ(r.out, "Номер узла учёта\t3\t12\tзаписан\nВес импульса канала 2\t10\t0.5\tзаписан\n");
    EXPECT_EQ(f.writeRequests(), 2);
    const std::vector<std::string> log = test::splitLines(f.log());
    ASSERT_EQ(log.size(), 3u) << f.log();
    // The 19 leading characters are cut off and not checked. The rest holds device, serial number,
    // name, old value, new value and result.
    EXPECT_EQ(log[1].substr(19), ";X-SIM 1;1234;Номер узла учёта;3;12;записан");

    const auto again = f.params({"read"});
    EXPECT_EQ(test::splitLines(again.out)[0], "Номер узла учёта\t12\t");

    // The same values again change nothing and send nothing.
    const auto same = f.params({"write", "Номер узла учёта=12", "--password", "B*X*Q*"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    // Still 2: a value equal to the stored one sends no request.
    EXPECT_EQ(f.writeRequests(), 2);
}

TEST(CliParams, RefusedWritesSendNothing)
{
    const ParamsFixture f;
    struct Case {
        std::vector<std::string> args;
        const char* told;
        std::string address = "1";
    };
    // Each case must end with status 2 and its message on stderr.
    const Case cases[] = {
        {{"write", "Номер узла учёта=12", "--password", "b*x*q*"}, "Неверный пароль: параметры не записаны."},
        // Address 0 is every device on the line at once.
        {{"write", "Номер узла учёта=12", "--password", "B*X*Q*"}, "по адресу 0", "0"},
        {{"write", "Номер узла учёта=12"}, "--password"},
        {{"write", "Номер узла учёта=abc", "--password", "B*X*Q*"}, "значение \"abc\" не является числом"},
        {{"write", "Номер узла учёта=1000", "--password", "B*X*Q*"}, "вне допустимых пределов от 1 до 999"},
        {{"write", "Заводской номер=5", "--password", "B*X*Q*"}, "только для чтения"},
        {{"write", "Номер=5", "--password", "B*X*Q*"}, "В каталоге нет параметра \"Номер\""},
        {{"write", "Номер узла учёта=5", "Номер узла учёта=6", "--password", "B*X*Q*"}, "указан дважды"},
        // The whole write is refused for one bad value among good ones.
        {{"write", "Интервал архивирования=30", "Плотность воды=1000", "--password", "B*X*Q*"}, "только для чтения"},
    };
    for (const Case& c : cases) {
        const auto r = f.params(c.args, c.address);
        EXPECT_EQ(r.exitCode, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.told), std::string::npos) << c.args[1] << ": " << r.err;
    }
    // Checked after all cases: none of them sent a write or logged anything.
    EXPECT_EQ(f.writeRequests(), 0);
    EXPECT_EQ(f.log(), "");
}

TEST(CliParams, AWriteTheDeviceRefusesOrDoesNotKeepFails)
{
    // The two extra scenario lines make the simulator refuse one write and not keep another.
    const ParamsFixture f("param-refuse 1000\nparam-keep 1062-1063\n");
    const auto refused = f.params({"write", "Номер узла учёта=12", "--password", "B*X*Q*"});
    EXPECT_EQ(refused.exitCode, 1);
    // The device's refusal code is shown in the result column.
    EXPECT_EQ(refused.out, "Номер узла учёта\t3\t12\tотказ прибора, код 4\n");
    EXPECT_NE(refused.err.find("Прибор отказал в записи"), std::string::npos) << refused.err;

    const auto kept = f.params({"write", "Давление холодной воды=3", "--password", "B*X*Q*"});
    EXPECT_EQ(kept.exitCode, 1);
    // The write got an answer, but reading back found 2.5 still in the device.
    EXPECT_EQ(kept.out, "Давление холодной воды\t2.5\t3\tне принят: в приборе 2.5\n");
    // Both failed attempts are logged, refusals included.
    EXPECT_EQ(test::splitLines(f.log()).size(), 3u) << "both attempts are on record";
}

}  // namespace
}  // namespace orvanic
