// "Сохранить как", "Открыть" and the exports in the real window (offscreen).

#include <QAction>
#include <QDateEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "archive/gui/archive_dialog.h"
#include "files/data_file.h"
#include "files/data_file_dates.h"
#include "files/data_file_format.h"
#include "files/gui/spreadsheet_export.h"
#include "gui/file_dialogs.h"
#include "gui/message_box.h"
#include "link/cp1251.h"
#include "link/gui/connection_dialog.h"
#include "support/modal_dialog.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

// Registers SaveAnswer with Qt's meta-type system so that QTest::addColumn<SaveAnswer> and QFETCH
// can carry it through the data rows of anUnsavedTableIsAskedFor.
Q_DECLARE_METATYPE(SaveAnswer)

class DataFileWindowTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;
    // Bound once to the fixture's list, so messages pile up over a whole test and are never
    // cleared between steps; saveAndOpenFailures relies on this when it expects counts of 1, 2 and
    // then 3.
    std::vector<UserMessage>& m_messages = m_fixture.messages();
    // The file dialog's answer: init installs a name source that returns this, so save() and
    // open() set it before they trigger their action, and an empty name stands for a cancelled
    // dialog.
    QString m_nextFileName;

    // Connects over the given protocol and reads two days of hours, 12 and 13 March: 2 × 24 = 48
    // rows. It then waits for the idle state, so the test's next command is not issued while the
    // read is still running.
    std::unique_ptr<MainWindow> windowWithArchive(const test::SimProcess& sim, int protocol)
    {
        auto w = m_fixture.connectedWindow(sim, protocol);
        readHours(*w, QDate(2017, 3, 12), QDate(2017, 3, 13));
        // QTRY_ macros end with a bare `return;` on failure, which cannot compile in a function
        // that returns a unique_ptr. Each one is therefore wrapped in a void lambda; a failure
        // ends only the lambda and is still recorded.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(w->table().rowCount(), 48, 15000); }();
        [&] { QTRY_COMPARE(w->state(), AppState::ConnectedIdle); }();
        return w;
    }

    // "Запросить данные" for the hours of the days given.
    static void readHours(MainWindow& w, const QDate& from, const QDate& to)
    {
        // The handler must be registered before the trigger, because the dialog opens modally
        // inside the trigger call. It captures the dates by value because it runs later, inside
        // the dialog's event loop.
        test::whenOpen<ArchiveDialog>([from, to](ArchiveDialog& d) {
            d.findChild<QDateEdit*>("edtBeginDate")->setDate(from);
            d.findChild<QDateEdit*>("edtEndDate")->setDate(to);
            d.findChild<QPushButton*>("btnRead")->click();
        });
        w.findChild<QAction*>("btnReadData")->trigger();
    }

    // Sets the dialog's answer and then triggers "Сохранить как". A bare name such as "archive" is
    // saved as archive.dat, as saveThenOpenGivesTheSameTable checks.
    void save(MainWindow& w, const QString& name)
    {
        m_nextFileName = name;
        w.findChild<QAction*>("NSaveAs")->trigger();
    }

    void open(MainWindow& w, const QString& name)
    {
        m_nextFileName = name;
        w.findChild<QAction*>("NOpen")->trigger();
    }

    // Flattens each row into its caption, its cells and the icon as a number, so a comparison also
    // catches a changed caption or icon and not just changed cells.
    static std::vector<QStringList> rows(MainWindow& w)
    {
        std::vector<QStringList> out;
        for (const auto& r : w.table().rows())
            out.push_back(QStringList{r.caption} + r.cells << QString::number(static_cast<int>(r.icon)));
        return out;
    }

private slots:
    void init()
    {
        m_fixture.setUp();
        // Every file dialog in the window answers with m_nextFileName; a test may replace the
        // source, and cleanup clears it before tearDown.
        setFileNameSource([this](FileDialogKind) { return m_nextFileName; });
    }

    void cleanup()
    {
        setFileNameSource({});
        m_fixture.tearDown();
    }

    // Each row runs the round trip once per link protocol: 0 for the device's own protocol and 1
    // for Modbus.
    void saveThenOpenGivesTheSameTable_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("own") << 0;
        QTest::newRow("modbus") << 1;
    }

    void saveThenOpenGivesTheSameTable()
    {
        QFETCH(int, protocol);
        test::SimProcess sim;
        auto w = windowWithArchive(sim, protocol);
        const auto before = rows(*w);
        const QStringList titles = w->table().columnCaptions();
        save(*w, "archive");
        // Prints the first message's text when any appeared, so a failure shows why the save was
        // refused.
        QVERIFY2(m_messages.empty(), m_messages.empty() ? "" : m_messages[0].text.c_str());
        QVERIFY(QFile::exists("archive.dat"));

        open(*w, "archive.dat");
        // Opening while a device is connected is refused with a single warning, and the table
        // keeps its 48 rows.
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0], UserMessage::warning("Подключен прибор. Перед открытием файла требуется разорвать связь.", "Предупреждение"));
        QCOMPARE(w->table().rowCount(), 48);  // opening while connected changes nothing

        w->DisConnect();
        open(*w, "archive.dat");
        // Still one message, so the second open, made after DisConnect, raised no new one.
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(w->header().text(), QString("Архивные данные X-A40 1 №1234"));
        QCOMPARE(w->table().columnCaptions(), titles);
        QCOMPARE(rows(*w), before);
        QVERIFY(w->findChild<QAction*>("NConfigFields")->isEnabled());
        // The field selection is rebuilt from the file with one entry per column title.
        QCOMPARE(int(w->session().window.fieldSelection.Count), titles.size());
        QCOMPARE(w->session().device().model, DeviceModel::mcuA40);

        // The command-line reader writes the same bytes for the same archive.
        const auto cli = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", protocol ? "modbus" : "own",
                                           "archive", "hourly", "--from", "12.03.2017", "--to", "13.03.2017", "-o", "cli.dat"},
                                          m_fixture.dir().path());
        QCOMPARE(cli.exitCode, 0);
        // The two files are compared byte for byte, so the window and the command-line reader must
        // write identical data files for the same archive.
        QVERIFY(test::readFile(m_fixture.dir().path() / "cli.dat") == test::readFile(m_fixture.dir().path() / "archive.dat"));
    }

    void csvExportWritesTheTableAsShown()
    {
        test::SimProcess sim;
        auto w = windowWithArchive(sim, 1);
        m_nextFileName = "export";
        w->findChild<QAction*>("Ncsv")->trigger();
        QVERIFY(m_messages.empty());
        // The export is read back from cp1251 and split on CRLF. The expected count of 51 is the
        // two heading lines plus the 48 rows plus one more element.
        const QStringList lines = QString::fromStdString(cp1251ToUtf8(test::readFile("export.csv"))).split("\r\n");
        QCOMPARE(lines.size(), 2 + 48 + 1);
        QCOMPARE(lines[0], QString("X-A40 1 1234;"));
        // The Modbus extra columns were retitled by the archive read, so they are left out.
        QCOMPARE(lines[1], QString("Дата и время;W1 [ГДж];V1 [м3];T1 [°С];tраб;Статус;"));
        // Every line, the headings included, ends with a trailing separator.
        QCOMPARE(lines[2], QString("00:12.03.2017;1312;2312;3312;01:00:00;;"));
    }

    // A daily archive of two days in "daily.dat", written without a device.
    void writeDailyFile()
    {
        DeviceLayout device;
        device.DeviceName = "X-A40 1";
        device.DeviceNumber = "1234";
        device.TypeReport = kDailyArchive;
        // CountFields is advanced with each name, so the count always equals the number of names
        // stored.
        for (const char* field : {"Дата и время", "T1 [°С]", "V1 [м3]", "tраб", "Статус"})
            device.NameFields[device.CountFields++] = ShortText::fromUtf8(field);
        const TableSnapshot table{{"Дата и время", "T1 [°С]", "V1 [м3]", "tраб", "Статус"},
                                  {{"12.03.2017", "12,5", "0,25", "24:00:00", ""}, {"13.03.2017", "-3,75", "1E-5", "10:30:00", ""}}};
        // saveDataFile returns something that tests false on success, so a non-empty result means
        // the save failed.
        QVERIFY(!saveDataFile(m_fixture.dir().path() / "daily.dat", table, SaveContext{device, 5, 0, ","}));
    }

    void csvOfAnOpenedFileEqualsTheReaders()
    {
        writeDailyFile();
        MainWindow w;
        open(w, "daily.dat");
        m_nextFileName = "window";
        w.findChild<QAction*>("Ncsv")->trigger();
        QVERIFY(m_messages.empty());
        // The same locale as the window's, so the same decimal comma.
        const auto cli = test::runProgram({ORVANIC_CLI_PATH, "convert", "daily.dat", "--csv", "cli.csv"}, m_fixture.dir().path());
        QCOMPARE(cli.exitCode, 0);
        const std::string window = test::readFile(m_fixture.dir().path() / "window.csv");
        // Checks that the opened file's values come out with the decimal comma, before the whole
        // file is compared with the reader's.
        QVERIFY2(window.find(";12,5;0,25;") != std::string::npos, window.c_str());
        QVERIFY(test::readFile(m_fixture.dir().path() / "cli.csv") == window);
    }

    // A file whose table would not fit in memory is refused before it is read.
    void openRefusesATableOverTheCellLimit()
    {
        const std::size_t columns = kDataFileMaxColumns;
        // One row more than the limit allows for this width. If the limit were 1000 and the
        // columns 10, there would be 101 rows, and 1010 cells would exceed it.
        const std::size_t rows = kOpenedCellLimit / columns + 1;
        DataFileHead head{"X-A40 1", "5", {}, {}, kDailyArchive, {42705, 0}, {42705, 0}};
        // Starts at 1 because the first column is the row's date; only the remaining columns - 1
        // need field records, and each row carries that many words.
        for (std::size_t j = 1; j < columns; ++j)
            head.fields.push_back(FieldRecord{"X" + std::to_string(j), 0});
        ByteWriter out;
        writeHead(out, head);
        const std::vector<std::uint32_t> words(columns - 1, 0);
        for (std::size_t r = 0; r < rows; ++r)
            writeRowRecord(out, 42705, words);
        m_fixture.dir().write("big.dat", out.text());

        MainWindow w;
        open(w, "big.dat");
        QCOMPARE(m_messages.size(), std::size_t(1));
        QVERIFY2(m_messages[0].text.find("слишком велик") != std::string::npos, m_messages[0].text.c_str());
        QVERIFY(m_messages[0].text.find("orvanic-cli convert") != std::string::npos);
        // The refusal comes before any row is read, so the table stays empty.
        QCOMPARE(w.table().rows().size(), std::size_t(0));
    }

    // The table on screen survives a cancelled dialog and a file that cannot
    // be read, or is damaged before its first row (a collector's SQLite store).
    void openKeepsTheTableUntilAFileIsRead()
    {
        writeDailyFile();
        std::filesystem::create_directory(m_fixture.dir().path() / "folder.dat");
        // Writes 100 bytes: the 16-byte SQLite header text followed by 84 zero bytes.
        m_fixture.dir().write("store.db", std::string("SQLite format 3\0", 16) + std::string(84, '\0'));
        const std::string daily = test::readFile(m_fixture.dir().path() / "daily.dat");
        // Keeps the first third of a valid file, so its head is intact but its rows are cut short.
        m_fixture.dir().write("cut.dat", daily.substr(0, daily.size() / 3));
        MainWindow w;
        open(w, "daily.dat");
        const auto before = rows(w);
        const QStringList titles = w.table().columnCaptions();
        const QString title = w.windowTitle();
        const std::uint8_t fields = w.session().window.fieldSelection.Count;
        QCOMPARE(before.size(), std::size_t(2));
        QCOMPARE(title, QString("daily.dat — Visual Orvanic"));
        // The names are, in order: a cancelled dialog, a missing file, a folder, an SQLite file
        // and a truncated file. After each one, every part of the window's state must still match
        // the first open.
        for (const char* name : {"", "missing.dat", "folder.dat", "store.db", "cut.dat"}) {
            open(w, name);
            QCOMPARE(rows(w), before);
            QCOMPARE(w.table().columnCaptions(), titles);
            QCOMPARE(w.header().text(), QString("Архивные данные X-A40 1 №1234"));
            QCOMPARE(w.windowTitle(), title);
            QCOMPARE(w.session().device().indexes.WorkTimeIndex, 4);
            QCOMPARE(w.session().window.fieldSelection.Count, fields);
            QCOMPARE(w.session().window.reportType, std::uint8_t(kDailyArchive));
        }
        const QStringList told = m_fixture.messageTexts();
        // Four messages for five tries, because the cancelled dialog says nothing. Index 0 is the
        // missing file and index 1 the folder.
        QCOMPARE(told.size(), 4);
        QVERIFY(told[1].contains("folder.dat"));
        // The last two messages, for store.db and cut.dat, call the file damaged; they must not
        // claim that a partial table was shown.
        for (const QString& damaged : told.mid(2)) {
            QVERIFY2(damaged.contains("повреждён") && damaged.contains("таблица на экране не изменилась"), qPrintable(damaged));
            QVERIFY2(!damaged.contains("Показано то, что удалось прочитать"), qPrintable(damaged));
        }
        QVERIFY(m_fixture.saveQuestions().empty());  // an opened file is in a file already
    }

    // An archive read and not saved goes only when the operator says so.
    void anUnsavedTableIsAskedFor_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<SaveAnswer>("answer");
        // Each row names the command that needs the table to go, the answer given to the save
        // question, and whether the command then proceeds.
        QTest::addColumn<QString>("saveAs");  // the save dialog's answer; empty when cancelled
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("exit cancel") << "NClose" << SaveAnswer::Cancel << "" << false;
        QTest::newRow("exit discard") << "NClose" << SaveAnswer::Discard << "" << true;
        QTest::newRow("exit save") << "NClose" << SaveAnswer::Save << "kept" << true;
        QTest::newRow("exit save cancelled") << "NClose" << SaveAnswer::Save << "" << false;
        QTest::newRow("open cancel") << "NOpen" << SaveAnswer::Cancel << "" << false;
        QTest::newRow("open save") << "NOpen" << SaveAnswer::Save << "kept" << true;
        QTest::newRow("read cancel") << "btnReadData" << SaveAnswer::Cancel << "" << false;
        QTest::newRow("read discard") << "btnReadData" << SaveAnswer::Discard << "" << true;
        QTest::newRow("poll cancel") << "btnCurrentData" << SaveAnswer::Cancel << "" << false;
        QTest::newRow("poll discard") << "btnCurrentData" << SaveAnswer::Discard << "" << true;
        QTest::newRow("connect cancel") << "btnConnect" << SaveAnswer::Cancel << "" << false;
    }

    void anUnsavedTableIsAskedFor()
    {
        QFETCH(QString, command);
        QFETCH(SaveAnswer, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, goesOn);
        writeDailyFile();
        test::SimProcess sim;
        auto w = windowWithArchive(sim, 0);
        w->show();
        const auto before = rows(*w);
        const QString title = w->windowTitle();
        // The open dialog always answers daily.dat; every save dialog answers saveAs, and an empty
        // saveAs cancels the save.
        setFileNameSource([&](FileDialogKind kind) { return kind == FileDialogKind::OpenDataFile ? "daily.dat" : saveAs; });
        m_fixture.saveAnswer = answer;
        // Opening a file and connecting both need a disconnected window; disconnecting alone
        // raises no question.
        if (command == "NOpen" || command == "btnConnect")
            w->DisConnect();  // the table stays
        // Reads one day, 14 March, so the new archive has 24 rows once it goes on.
        if (command == "btnReadData")
            readHours(*w, QDate(2017, 3, 14), QDate(2017, 3, 14));
        else if (command == "btnConnect")
            QCOMPARE(test::WindowFixture::connectTo(*w, sim.portPath()), goesOn);
        else
            w->findChild<QAction*>(command)->trigger();

        // Exactly one question is asked, whatever the command.
        QCOMPARE(m_fixture.saveQuestions().size(), std::size_t(1));
        QCOMPARE(m_fixture.saveQuestions()[0].text, std::string("Строки таблицы не сохранены в файл.\nСохранить изменения?"));
        // "exit save cancelled" answers Save but cancels the dialog: nothing is written and the
        // window stays.
        QCOMPARE(QFile::exists("kept.dat"), !saveAs.isEmpty());
        QVERIFY2(m_messages.empty(), m_messages.empty() ? "" : m_messages[0].text.c_str());
        // When the command does not go on, the table, the title and the state must all be as they
        // were, with neither a poll nor an archive read running.
        if (!goesOn) {
            QVERIFY(w->isVisible());
            QCOMPARE(rows(*w), before);
            QCOMPARE(w->windowTitle(), title);
            QVERIFY(w->state() != AppState::CurrentDataPolling && w->state() != AppState::ArchiveRunning);
            return;
        }
        if (command == "NClose")
            QVERIFY(!w->isVisible());
        else if (command == "NOpen")
            QCOMPARE(w->header().text(), QString("Архивные данные X-A40 1 №1234"));
        else if (command == "btnReadData")
            QTRY_COMPARE_WITH_TIMEOUT(w->table().rowCount(), 24, 10000);
        if (command == "btnCurrentData") {
            // A poll's row is a live view no data file could hold: the next
            // poll and the exit go unasked.
            QTRY_COMPARE(w->table().rowCount(), 1);
            // The first trigger stops the running poll and the second starts it again; neither may
            // ask a question, because a poll's row is never unsaved.
            for (int i = 0; i < 2; ++i) {
                w->findChild<QAction*>(command)->trigger();
                QTRY_COMPARE(w->state(), i == 0 ? AppState::ConnectedIdle : AppState::CurrentDataPolling);
            }
            w->findChild<QAction*>(command)->trigger();
            QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
        }
        // What was saved, opened or polled goes unasked; a new archive asks again.
        if (command != "NClose") {
            QTRY_VERIFY(w->state() != AppState::ArchiveRunning);
            w->close();
            QVERIFY(!w->isVisible());
            // Closing asks again only after a new archive read, which is the second question in
            // the btnReadData case.
            QCOMPARE(m_fixture.saveQuestions().size(), std::size_t(command == "btnReadData" ? 2 : 1));
        }
    }

    void spreadsheetsOpenInTheApplication_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("firstValue");
        // firstValue is the cell at row 3, column 2: the first W1 value, 1312, stored as a number
        // in xlsx and as text in ods.
        QTest::newRow("Excel") << "NExcel" << ".xlsx" << "2\tnumber\tplain\t1312.0";
        QTest::newRow("Calc") << "NCalc" << ".ods" << "2\ttext\tplain\t1312";
    }

    void spreadsheetsOpenInTheApplication()
    {
        QFETCH(QString, command);
        QFETCH(QString, suffix);
        QFETCH(QString, firstValue);
        test::SimProcess sim;
        auto w = windowWithArchive(sim, 1);
        // A stand-in for LibreOffice that keeps what it was asked to open.
        const auto bin = m_fixture.dir().path() / "bin";
        std::filesystem::create_directory(bin);
        const auto called = m_fixture.dir().path() / "called.txt";
        const auto soffice = bin / "soffice";
        {
            std::ofstream script(soffice);
            // The script copies its third argument, the exported file, to "opened" and writes all
            // its arguments to a .part file. The mv makes called.txt appear whole, so the wait
            // never reads a half-written line.
            script << "#!/bin/sh\n/bin/cp \"$3\" " << (m_fixture.dir().path() / "opened").string() << "\necho \"$@\" > " << called.string()
                   << ".part && /bin/mv " << called.string() << ".part " << called.string() << "\n";
        }
        // The script must be executable to be found and run through PATH.
        std::filesystem::permissions(soffice, std::filesystem::perms::owner_all);
        const QByteArray oldPath = qgetenv("PATH");
        // PATH holds only the folder with the script, so the cp and mv inside it use absolute
        // paths.
        qputenv("PATH", QByteArray::fromStdString(bin.string()));
        // The export's folder goes into the test's own, which is removed.
        qputenv("TMPDIR", QByteArray::fromStdString(m_fixture.dir().path().string()));

        w->findChild<QAction*>(command)->trigger();
        qunsetenv("TMPDIR");
        // The busy cursor must be restored even while the spreadsheet program runs on.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(m_messages.empty());
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(called), 10000);
        const QStringList args = QString::fromStdString(test::readFile(called)).trimmed().split(' ');
        // Expects "--calc -n" followed by the exported file, whose name must end with this
        // format's suffix.
        QCOMPARE(args.mid(0, 2), (QStringList{"--calc", "-n"}));
        QVERIFY(args.value(2).endsWith(suffix));

        // The copy is saved without a suffix; the rename gives it the format's suffix before it is
        // read.
        std::filesystem::rename(m_fixture.dir().path() / "opened", m_fixture.dir().path() / ("opened" + suffix.toStdString()));
        // Restores PATH before running the sheet reader.
        qputenv("PATH", oldPath);
        const auto read = test::runProgram({ORVANIC_READ_SHEET, "opened" + suffix.toStdString()}, m_fixture.dir().path());
        QVERIFY2(read.exitCode == 0, read.err.c_str());
        // The reader prints a sheet line, then one line per cell as row, column, type, style and
        // text.
        const QStringList cells = QString::fromStdString(read.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(cells.value(0), QString("sheet Лист1"));
        QCOMPARE(cells.value(1), QString("1\t1\ttext\tplain\tX-A40 1 1234"));
        QVERIFY(cells.contains("2\t2\ttext\tplain\tW1 [ГДж]"));
        QVERIFY(cells.contains("3\t" + firstValue));
        // The totals row is row 51: one title row, one heading row and 48 data rows in rows 3 to
        // 50. Only the xlsx export makes it bold.
        const QString totals = command == "NExcel" ? "51\t1\ttext\tbold\tИтого:" : "51\t1\ttext\tplain\tИтого:";
        QVERIFY2(cells.contains(totals), qPrintable(cells.join(" | ")));
    }

    // Without LibreOffice the sheet is saved where the operator chooses.
    void spreadsheetWithoutApplicationIsSaved()
    {
        test::SimProcess sim;
        auto w = windowWithArchive(sim, 0);
        const QByteArray oldPath = qgetenv("PATH");
        // A PATH without any spreadsheet program forces the fallback of saving to a chosen file.
        qputenv("PATH", QByteArray::fromStdString(m_fixture.dir().path().string()));
        std::vector<FileDialogKind> asked;
        // Records every dialog asked for, so the test can check both their order and their kinds.
        setFileNameSource([&](FileDialogKind kind) {
            asked.push_back(kind);
            return m_nextFileName;
        });
        MainWindow empty;
        empty.findChild<QAction*>("NExcel")->trigger();
        // An empty table asks for no file at all.
        QVERIFY(asked.empty());  // no rows: nothing happens

        const QString status = "Записан файл %1. Программа для таблиц не найдена, поэтому он не открыт. "
                               "Установите LibreOffice Calc: sudo apt-get install libreoffice-calc.";
        // The chosen name has no suffix; the status message shows that the export adds it.
        const QString folder = QString::fromStdString(m_fixture.dir().path().string()) + "/";
        m_nextFileName = folder + "sheet";
        w->findChild<QAction*>("NExcel")->trigger();
        QCOMPARE(w->statusBar()->currentMessage(), status.arg(folder + "sheet.xlsx"));
        w->findChild<QAction*>("NCalc")->trigger();
        QCOMPARE(w->statusBar()->currentMessage(), status.arg(folder + "sheet.ods"));
        m_nextFileName.clear();  // cancelled: nothing written, and said so
        w->findChild<QAction*>("NExcel")->trigger();
        QCOMPARE(w->statusBar()->currentMessage(), QString("Экспорт не сохранён: файл не выбран. Таблица на экране не изменилась."));
        qputenv("PATH", oldPath);
        QVERIFY(m_messages.empty());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // Three dialogs, one for each export that had rows, each with the kind matching its
        // format.
        QCOMPARE(asked, (std::vector{FileDialogKind::SaveXlsxFile, FileDialogKind::SaveOdsFile, FileDialogKind::SaveXlsxFile}));

        // The totals row's working time over the two days, minutes and seconds of two digits.
        for (const auto& [file, total] : {std::pair{"sheet.xlsx", "51\t5\ttext\tbold\t24:00:00"},
                                          std::pair{"sheet.ods", "51\t5\ttext\tplain\t24:00:00"}}) {
            // Reads each saved sheet back with the same reader used for the opened copies.
            const auto read = test::runProgram({ORVANIC_READ_SHEET, file}, m_fixture.dir().path());
            QVERIFY2(read.exitCode == 0, read.err.c_str());
            const QStringList cells = QString::fromStdString(read.out).split('\n', Qt::SkipEmptyParts);
            QCOMPARE(cells.value(1), QString("1\t1\ttext\tplain\tX-A40 1 1234"));
            QVERIFY2(cells.contains(total), qPrintable(cells.mid(cells.size() - 6).join(" | ")));
        }
    }

    // Only our export folders a day old go; a fresh one may still be being
    // read, and the rest of the temporary folder is others'.
    void staleExportFoldersAreSwept()
    {
        namespace fs = std::filesystem;
        const fs::path temp = m_fixture.dir().path() / "tmp";
        const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
        // Only the top folder is backdated, and this is done after the inner file is written, so
        // the sweep has to judge a folder by the folder's own time.
        const auto make = [&](const std::string& name, bool old) {
            fs::create_directories(temp / name / "inner");
            std::ofstream(temp / name / "inner" / "orvanic.ods") << "x";
            if (old)
                fs::last_write_time(temp / name, twoDaysAgo);
        };
        make("orvanic-export-old123", true);
        make("orvanic-export-new456", false);
        make("someone-else-old", true);
        // A plain file with the export prefix, also two days old, must be left alone: only folders
        // are swept.
        std::ofstream(temp / "orvanic-export-file") << "not a folder";
        fs::last_write_time(temp / "orvanic-export-file", twoDaysAgo);

        // The cutoff is one day ago: the 48-hour-old folder lies before it and the fresh one after
        // it.
        removeStaleExportFolders(QString::fromStdString(temp.string()), QDateTime::currentDateTime().addDays(-1));

        QVERIFY(!fs::exists(temp / "orvanic-export-old123"));
        QVERIFY(fs::exists(temp / "orvanic-export-new456" / "inner" / "orvanic.ods"));
        QVERIFY(fs::exists(temp / "someone-else-old" / "inner" / "orvanic.ods"));
        QVERIFY(fs::exists(temp / "orvanic-export-file"));
    }

    void saveAndOpenFailures()
    {
        MainWindow w;
        // A name that is only the suffix counts as no name at all.
        save(w, ".dat");
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0], UserMessage::warning("Имя файла не задано", "Ошибка"));

        // Saving an empty table is refused with a message, and no file is written.
        save(w, "empty");
        QCOMPARE(m_messages.size(), std::size_t(2));  // an empty table is said so
        QVERIFY(!QFile::exists("empty.dat"));

        // A cancelled open leaves the empty window as it was.
        open(w, "");  // cancelled
        QCOMPARE(w.table().columnCount(), 0);
        QCOMPARE(w.header().text(), QString("Прибор не подключен"));

        // A missing file is reported with its name, as the third message.
        open(w, "missing.dat");
        QCOMPARE(m_messages.size(), std::size_t(3));
        QVERIFY(QString::fromStdString(m_messages[2].text).contains("missing.dat"));
    }
};

QTEST_MAIN(DataFileWindowTest)
#include "data_file_window_test.moc"
