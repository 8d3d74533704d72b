// The parameter editor as real widgets (offscreen), against the simulated
// device. The editor is shown without a modal loop of its own, so the test
// drives it the way the operator does.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <sstream>

#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "archive/gui/parameter_window.h"
#include "gui/file_dialogs.h"
#include "gui/message_box.h"
#include "gui/worker_runner.h"
#include "gui/session.h"
#include "support/gui/session_setup.h"
#include "support/sim_catalogue.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

// Registers the answer enum with Qt's meta-type system, which QTest::addColumn and QFETCH need to
// carry SaveAnswer values through the data table of closingWithUnwrittenEditsAsks.
Q_DECLARE_METATYPE(SaveAnswer)

namespace {

// Object names of the four value grids in tab order: entry i is the grid on page i, which
// pagesAndGridsBeforeTheFirstRead checks, and kGrids.mid(1) skips the main page.
const QStringList kGrids = {"stgMain", "stgAdditional", "stgCoef", "stgParam"};

// findChild searches all descendants, so the grid is found even though it sits inside a tab page;
// it returns null when no child has that name.
QTableWidget* grid(QWidget& editor, const QString& name)
{
    return editor.findChild<QTableWidget*>(name);
}

// Dereferences the header item at once, so it relies on the editor having set header items even
// before its first read.
QString headerText(QTableWidget& g, int column)
{
    return g.horizontalHeaderItem(column)->text();
}

// QPushButton::click emits clicked before returning, so whatever the button starts synchronously,
// such as a confirmation question, has already happened when this returns.
void click(QWidget& editor, const char* button)
{
    editor.findChild<QPushButton*>(button)->click();
}

// How many requests of a function (two hex digits) the simulator has been sent.
int requestsOf(const std::filesystem::path& requests, const char* function)
{
    // The recording file may not exist before the first request is heard; that counts as none.
    if (!std::filesystem::exists(requests))
        return 0;
    // The whole file is read on every call, so the count covers everything since the simulator
    // started; callers subtract an earlier count when other traffic came first.
    std::istringstream lines(test::readFile(requests));
    int found = 0;
    for (std::string line; std::getline(lines, line);)
        found += line.size() > 5 && line.substr(3, 2) == function;
    return found;
}

// A session with the port open on the simulator, as a connection leaves it,
// without asking the device who it is (a silent device would refuse that).
// The device is the model of the simulator's example catalogue, which the
// data folder holds, and the service password has been accepted.
std::unique_ptr<Session> openSession(const test::SimProcess& sim, const test::TempDir& dataFolder,
                                     std::uint8_t countFields = 6)
{
    // Built through the test helpers rather than a connection, so no identification request
    // reaches the device.
    auto session = std::make_unique<Session>();
    test::usePort(*session, sim.portPath());
    test::useAddress(*session, 1);
    // The name and number appear in every line of parameters.log, and CountFields sets the
    // register count of a read made without a catalogue.
    test::changeDevice(*session, [&](DeviceDescription& d) {
        d.layout.CountFields = countFields;
        d.layout.DeviceName = "X-SIM 1";
        d.layout.DeviceNumber = "1234";
    });
    // The catalogues folder, parameters.log and catalogue-choices.txt are all looked for under
    // this folder.
    session->window.dataFolder = dataFolder.path().string();
    // Writes are refused without it; noWriteWithoutThePasswordToAddressZeroOrBeforeARead clears it
    // again.
    session->window.serviceAccess = true;
    // Tests that need no catalogue remove the installed catalogues folder after this.
    test::installSimCatalogue(dataFolder.path());
    // On failure the caller gets null and stops at its QVERIFY.
    if (!session->link.openPort())
        return nullptr;
    return session;
}

// The editor of the simulated model, shown, its read by the catalogue
// started; the device's requests are recorded.
struct ReadingEditor {
    // Declared first because members are initialised in declaration order and the simulator's
    // arguments use this path.
    std::filesystem::path requests;
    test::SimProcess sim;
    // Declared after sim, which openSession needs already running; destruction runs in reverse, so
    // editor and runner go before the session they refer to.
    std::unique_ptr<Session> session;
    std::unique_ptr<WorkerRunner> runner;
    std::unique_ptr<ParameterWindow> editor;  // null when the port did not open

    explicit ReadingEditor(const test::TempDir& dir)
        : requests(dir.path() / "requests.txt")
        , sim({"--record", requests.string()}, test::kSimModelScenario)
        , session(openSession(sim, dir))
    {
        // Leaves runner and editor null; callers check editor before using it.
        if (!session)
            return;
        runner = std::make_unique<WorkerRunner>(session->link);
        editor = std::make_unique<ParameterWindow>(*session, *runner);
        editor->show();
        // Only starts the read; callers wait for the main grid to reach its four rows.
        click(*editor, "btnMCURead");
    }
};

}  // namespace

// Each private slot is a test function; QtTest calls init before and cleanup after each one and
// each data row.
class ParameterWindowTest : public QObject {
    Q_OBJECT

private:
    // Set up anew for every test, so messages, save questions and the temporary folder start
    // empty.
    test::WindowFixture m_fixture;
    // A reference into the fixture, where the editor's reported messages are collected; waiting on
    // its size is how tests learn that an operation has finished.
    std::vector<UserMessage>& m_messages = m_fixture.messages();

    // Types over a value cell as the operator does: edit it, type, Enter.
    static void typeInto(QTableWidget& g, int row, const QString& text)
    {
        // Brings the grid's page to the front as the operator would; the grid's parent widget is
        // its page, as aBadValueIsSelectedAndNothingSent also relies on.
        g.window()->findChild<QTabWidget*>("pgcMCUParam")->setCurrentWidget(g.parentWidget());
        g.setCurrentCell(row, 1);
        // F2 is the item view's edit key and opens the cell's editor as an index widget.
        QTest::keyClick(&g, Qt::Key_F2);
        // Only an editable cell gets a line editor; on a read-only cell this is null and the
        // QVERIFY leaves the helper.
        auto* edit = qobject_cast<QLineEdit*>(g.indexWidget(g.currentIndex()));
        QVERIFY(edit);
        // Selecting first makes the typed text replace the old value instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Return commits the text and closes the line editor.
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(g.item(row, 1)->text(), text);  // the editor commits on its next turn
    }

private slots:
    // A fresh fixture for every test function and every data row.
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void pagesAndGridsBeforeTheFirstRead()
    {
        // A bare session with no port, so everything checked here comes from the window's
        // construction alone.
        Session session;
        WorkerRunner runner(session.link);
        ParameterWindow editor(session, runner);
        editor.show();
        QCOMPARE(editor.windowTitle(), QString("Редактирование параметров МВУ"));
        QCOMPARE(editor.size(), QSize(592, 391));
        auto* pages = editor.findChild<QTabWidget*>("pgcMCUParam");
        QCOMPARE(pages->count(), 4);
        const QStringList captions = {"Основные", "Расширенные", "Коэффициенты", "Параметры среды"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages->tabText(i), "&" + captions[i]);  // Alt and the first letter open it
            QTableWidget* g = grid(editor, kGrids[i]);
            QVERIFY2(g && pages->widget(i)->isAncestorOf(g), qPrintable(kGrids[i]));
            // The page is made current so that the geometry is compared while it is shown.
            pages->setCurrentIndex(i);
            // The grid fills its page.
            QCOMPARE(g->geometry(), pages->widget(i)->rect());
            QCOMPARE(g->columnCount(), 2);
            QCOMPARE(g->columnWidth(0), 280);
            QCOMPARE(g->columnWidth(1), 280);
            QVERIFY(g->horizontalHeader()->isVisible());
            QVERIFY(!g->verticalHeader()->isVisible());
            QCOMPARE(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            // Two empty rows: the header and one parameter row.
            QCOMPARE(g->rowCount(), 1);
            QCOMPARE(headerText(*g, 0), QString());
            QCOMPARE(headerText(*g, 1), QString());
            // Before any read, the name cell is read-only while the value cell can already be
            // typed into.
            QVERIFY(!(g->item(0, 0)->flags() & Qt::ItemIsEditable));
            QVERIFY(g->item(0, 1)->flags() & Qt::ItemIsEditable);
        }
        // The ampersand marks "т" as the Alt shortcut letter.
        QCOMPARE(editor.findChild<QPushButton*>("btnCatalogue")->text(), QString("Ка&талог…"));
        // No catalogue is found for this session, and the label says so.
        QCOMPARE(editor.findChild<QLabel*>("lblCatalogue")->text(), QString("Каталог не найден"));
        QCOMPARE(editor.findChild<QPushButton*>("btnMCURead")->text(), QString("&Считать"));
        QCOMPARE(editor.findChild<QPushButton*>("btnMCUWrite")->text(), QString("&Записать"));
    }

    void withoutACatalogueTheRegistersReadShowAndTheMessageSaysWhy()
    {
        const std::filesystem::path requests = m_fixture.dir().path() / "requests.txt";
        test::SimProcess sim({"--record", requests.string()});
        // The poll and the editor's read share this window's session and runner.
        auto w = m_fixture.connectedWindow(sim, 0);  // the read is Modbus all the same
        QVERIFY(w);
        // Points the data folder at the test folder, which holds no catalogues folder, so the
        // lookup fails at catalogues/A40.csv.
        w->session().window.dataFolder = m_fixture.dir().path().string();
        w->show();
        // A poll stopped just before: its stop must not cut the read short.
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->table().rowCount(), 1);
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
        ParameterWindow editor(w->session(), w->runner(), w.get());
        editor.show();
        // The editor opens centred on its parent window, within 4 pixels.
        QVERIFY((editor.frameGeometry().center() - w->frameGeometry().center()).manhattanLength() <= 4);
        // The poll has already sent function 03 requests, so only those sent after this point
        // belong to the read.
        const int readsBefore = requestsOf(requests, "03");
        click(editor, "btnMCURead");
        // Clicked while the first read still runs; the later count of exactly one read shows the
        // second click was ignored.
        click(editor, "btnMCURead");
        QTRY_COMPARE(m_messages.size(), std::size_t(1));
        const QString told = QString::fromStdString(m_messages[0].text);
        const QString looked = QString::fromStdString((m_fixture.dir().path() / "catalogues" / "A40.csv").string());
        for (const QString& part : {QString("модели A40 не найден"), looked})
            QVERIFY2(told.contains(part), qPrintable(told));
        QTableWidget& main = *grid(editor, "stgMain");
        // Without a catalogue the read covers 2 × CountFields + 2 registers: with 6 fields that is
        // 14 rows, "Регистр 0" to "Регистр 13".
        const int registers = 2 * w->session().device().layout.CountFields + 2;
        QCOMPARE(main.rowCount(), registers);
        QCOMPARE(headerText(main, 1), QString("Значение параметра"));
        QCOMPARE(main.item(0, 0)->text(), QString("Регистр 0"));
        QCOMPARE(main.item(registers - 1, 0)->text(), QString("Регистр %1").arg(registers - 1));
        // Raw registers shown without a catalogue cannot be edited.
        QVERIFY(!(main.item(0, 1)->flags() & Qt::ItemIsEditable));
        // Only the main page gets rows; the other three are emptied.
        for (const QString& name : kGrids.mid(1))
            QCOMPARE(grid(editor, name)->rowCount(), 0);
        // Waits for the worker to finish so that no request is still to be recorded when counting.
        QTRY_VERIFY(w->runner().idle());
        QCOMPARE(requestsOf(requests, "03") - readsBefore, 1);
        QCOMPARE(w->state(), AppState::ConnectedIdle);
    }

    void aReadAndAWriteByTheCatalogue()
    {
        const std::filesystem::path requests = m_fixture.dir().path() / "requests.txt";
        test::SimProcess sim({"--record", requests.string()}, test::kSimModelScenario);
        auto session = openSession(sim, m_fixture.dir());
        QVERIFY(session);
        WorkerRunner runner(session->link);
        ParameterWindow editor(*session, runner);
        editor.show();
        // The label names the catalogue file found for the model under the data folder.
        QCOMPARE(editor.findChild<QLabel*>("lblCatalogue")->text(), QString("Каталог: SIM.csv"));
        click(editor, "btnMCURead");
        QTableWidget& main = *grid(editor, "stgMain");
        QTableWidget& coef = *grid(editor, "stgCoef");
        // The catalogue puts four parameters on the main page; the values come from the simulated
        // registers.
        QTRY_COMPARE(main.rowCount(), 4);
        QCOMPARE(main.item(0, 0)->text(), QString("Номер узла учёта"));
        QCOMPARE(main.item(0, 1)->text(), QString("3"));
        QCOMPARE(main.item(1, 1)->text(), QString("1234"));
        QVERIFY(!(main.item(1, 1)->flags() & Qt::ItemIsEditable));  // read-only
        QCOMPARE(coef.item(0, 0)->text(), QString("Вес импульса канала 1 [л/имп]"));
        QCOMPARE(coef.item(0, 1)->text(), QString("10"));
        // Fractions are shown with a decimal comma.
        QCOMPARE(grid(editor, "stgParam")->item(1, 1)->text(), QString("2,5"));
        QVERIFY(m_messages.empty());

        typeInto(main, 0, "5");
        typeInto(coef, 0, "12,75");
        std::vector<std::string> asked;
        // Replaces the yes/no confirmation with this function; its return value is the answer.
        setQuestionAnswerer([&](const std::string& text) {
            asked.push_back(text);
            return asked.size() > 1;  // "Нет" the first time, "Да" the second
        });
        click(editor, "btnMCUWrite");
        // The question is asked during the click itself, so it is already recorded here.
        QCOMPARE(asked.size(), std::size_t(1));
        // The question gives the count and each change as old → new, using the parameter name
        // without the unit in brackets that the grid shows.
        QCOMPARE(QString::fromStdString(asked[0]),
                 QString("Записать в прибор изменённые параметры (2)?\n\n"
                         "Номер узла учёта: 3 → 5\nВес импульса канала 1: 10 → 12,75"));
        // A "Нет" answer starts no work on the runner.
        QVERIFY(runner.idle());
        QCOMPARE(requestsOf(requests, "10"), 0);  // "Нет" sends nothing

        click(editor, "btnMCUWrite");
        // The longer timeout covers both writes and the read that checks them.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), std::size_t(1), 5000);
        // Restores normal questions so later tests are not answered by this function.
        setQuestionAnswerer({});
        QVERIFY2(m_messages[0].text.starts_with("Параметры записаны в прибор и проверены чтением (2)"),
                 m_messages[0].text.c_str());
        // One write request (Modbus function 10 hex) per changed parameter: two changes, two
        // requests.
        QCOMPARE(requestsOf(requests, "10"), 2);
        QCOMPARE(main.item(0, 1)->text(), QString("5"));
        // Each written parameter is logged as a line ending with device name, number, parameter,
        // old value, new value and outcome.
        const QString log = QString::fromStdString(test::readFile(m_fixture.dir().path() / "parameters.log"));
        QVERIFY2(log.contains(";X-SIM 1;1234;Номер узла учёта;3;5;записан\n"), qPrintable(log));
        QVERIFY2(log.contains(";X-SIM 1;1234;Вес импульса канала 1;10;12,75;записан\n"), qPrintable(log));

        // What the device now holds is the new starting point: nothing changed.
        click(editor, "btnMCUWrite");
        QTRY_COMPARE(m_messages.size(), std::size_t(2));
        QVERIFY2(m_messages[1].text.starts_with("Ни одно значение не изменено"), m_messages[1].text.c_str());
    }

    // Esc or the close button with values typed but not written asks first:
    // write them, close without, or stay.
    void closingWithUnwrittenEditsAsks_data()
    {
        // Works only because of the Q_DECLARE_METATYPE above.
        QTest::addColumn<SaveAnswer>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("writes");
        // Cancel keeps the window open, Discard closes it without writing, and Save writes the
        // single change (one request) and then closes.
        QTest::newRow("cancel") << SaveAnswer::Cancel << false << 0;
        QTest::newRow("discard") << SaveAnswer::Discard << true << 0;
        QTest::newRow("save") << SaveAnswer::Save << true << 1;
    }

    void closingWithUnwrittenEditsAsks()
    {
        QFETCH(SaveAnswer, answer);
        QFETCH(bool, closes);
        QFETCH(int, writes);
        // Opens the editor and starts its catalogue read.
        ReadingEditor reading(m_fixture.dir());
        QVERIFY(reading.editor);
        ParameterWindow& editor = *reading.editor;
        QTableWidget& main = *grid(editor, "stgMain");
        QTRY_COMPARE(main.rowCount(), 4);
        QTest::keyClick(&editor, Qt::Key_Escape);  // nothing edited: no question
        QVERIFY(!editor.isVisible());
        // With no edits, Esc closes the window without asking.
        QVERIFY(m_fixture.saveQuestions().empty());

        // The same window is shown again after Esc hid it, with the values it had read.
        editor.show();
        typeInto(main, 0, "5");
        // The fixture gives this answer to the next save question and records the question.
        m_fixture.saveAnswer = answer;
        setQuestionAnswerer([](const std::string&) { return true; });  // the write's own confirmation
        QTest::keyClick(&editor, Qt::Key_Escape);
        QCOMPARE(m_fixture.saveQuestions().size(), std::size_t(1));
        const SaveQuestion& asked = m_fixture.saveQuestions()[0];
        QCOMPARE(asked.text, std::string("Изменённые значения не записаны в прибор.\nСохранить изменения?"));
        QCOMPARE(asked.save, std::string("&Записать в прибор"));
        QCOMPARE(asked.discard, std::string("&Закрыть без записи"));
        // Waits for any write to finish before checking whether the window closed.
        QTRY_VERIFY(reading.runner->idle());
        QTRY_COMPARE(editor.isVisible(), !closes);
        setQuestionAnswerer({});
        // Counts write requests (function 10); with Save the single edited value is sent once.
        QCOMPARE(requestsOf(reading.requests, "10"), writes);
        QCOMPARE(m_messages.size(), std::size_t(writes));  // the write's outcome is told before it closes
        if (writes)
            QVERIFY2(m_messages[0].text.starts_with("Параметры записаны в прибор"), m_messages[0].text.c_str());
        if (!closes)
            QCOMPARE(main.item(0, 1)->text(), QString("5"));  // the edit stays to be written
    }

    void aBadValueIsSelectedAndNothingSent_data()
    {
        QTest::addColumn<QString>("gridName");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("told");
        // Each row changes one cell to a bad value; "told" is a fragment that the error message
        // must contain.
        QTest::newRow("no number") << "stgCoef" << 1 << "abc" << "значение \"abc\" не является числом";
        // The limits 1 to 999 come from the catalogue entry for this parameter.
        QTest::newRow("over the limit") << "stgMain" << 0 << "1000" << "вне допустимых пределов от 1 до 999";
        QTest::newRow("a fraction") << "stgMain" << 2 << "7,5" << "должно быть целым числом";
        // Pasted over a cell that cannot be edited by hand.
        QTest::newRow("read-only") << "stgParam" << 2 << "999" << "только для чтения";
    }

    void aBadValueIsSelectedAndNothingSent()
    {
        QFETCH(QString, gridName);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QString, told);
        // Each data row gets its own simulator, session and editor, all destroyed with this
        // object.
        ReadingEditor reading(m_fixture.dir());
        QVERIFY(reading.editor);
        ParameterWindow& editor = *reading.editor;
        QTRY_COMPARE(grid(editor, "stgMain")->rowCount(), 4);  // read
        QTableWidget& g = *grid(editor, gridName);
        // A valid change on another page, so the test shows that one bad value stops the whole
        // write, the good change included.
        typeInto(*grid(editor, "stgAdditional"), 2, "20");  // a good change as well
        // Sets the text directly rather than through the editor, which is how the read-only cell
        // gets a value at all.
        g.item(row, 1)->setText(text);
        // Moves away to the first page so that the checks below show the editor bringing the bad
        // cell's page back.
        editor.findChild<QTabWidget*>("pgcMCUParam")->setCurrentIndex(0);
        setQuestionAnswerer([](const std::string&) { return true; });
        click(editor, "btnMCUWrite");
        setQuestionAnswerer({});
        QTRY_COMPARE(m_messages.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(m_messages[0].text).contains(told), m_messages[0].text.c_str());
        // The bad cell is made current on its own page, ready for correction.
        QCOMPARE(editor.findChild<QTabWidget*>("pgcMCUParam")->currentWidget(), g.parentWidget());
        QCOMPARE(g.currentRow(), row);
        QCOMPARE(g.currentColumn(), 1);
        QVERIFY(reading.runner->idle());
        QCOMPARE(requestsOf(reading.requests, "10"), 0);
        // Because nothing was written, the log is never created.
        QVERIFY(!std::filesystem::exists(m_fixture.dir().path() / "parameters.log"));
    }

    void noWriteWithoutThePasswordToAddressZeroOrBeforeARead()
    {
        const std::filesystem::path requests = m_fixture.dir().path() / "requests.txt";
        test::SimProcess sim({"--record", requests.string()}, test::kSimModelScenario);
        auto session = openSession(sim, m_fixture.dir());
        QVERIFY(session);
        // The password is withdrawn after the session was opened with it.
        session->window.serviceAccess = false;
        WorkerRunner runner(session->link);
        ParameterWindow editor(*session, runner);
        editor.show();
        // Before any read there is nothing to compare edits with, so the write is refused.
        click(editor, "btnMCUWrite");
        QTRY_COMPARE(m_messages.size(), std::size_t(1));
        QVERIFY2(m_messages[0].text.starts_with("Сначала считайте параметры"), m_messages[0].text.c_str());
        click(editor, "btnMCURead");
        QTRY_COMPARE(grid(editor, "stgMain")->rowCount(), 4);
        typeInto(*grid(editor, "stgMain"), 0, "7");
        click(editor, "btnMCUWrite");
        QTRY_COMPARE(m_messages.size(), std::size_t(2));
        // With a read and an edit made, the missing password is the reason given.
        QVERIFY2(m_messages[1].text.find("только после ввода пароля") != std::string::npos, m_messages[1].text.c_str());
        // Address 0 is every device on the line: refused with the password given.
        session->window.serviceAccess = true;
        test::useAddress(*session, 0);
        click(editor, "btnMCUWrite");
        QTRY_COMPARE(m_messages.size(), std::size_t(3));
        QVERIFY2(m_messages[2].text.find("по адресу 0 запись выполнили бы все приборы линии") != std::string::npos,
                 m_messages[2].text.c_str());
        // None of the three refusals started any work or sent a write.
        QVERIFY(runner.idle());
        QCOMPARE(requestsOf(requests, "10"), 0);
    }

    void theCatalogueButtonChoosesChecksAndRemembers()
    {
        test::SimProcess sim({}, test::kSimModelScenario);
        auto session = openSession(sim, m_fixture.dir());
        QVERIFY(session);
        // Removes the installed catalogue so that nothing is found automatically.
        std::filesystem::remove_all(m_fixture.dir().path() / "catalogues");
        // A file with only its header lines, which the editor refuses to use.
        const std::filesystem::path broken = m_fixture.dir().write("broken.csv", "encoding;UTF-8\nmodel;SIM\n");
        const std::filesystem::path good = m_fixture.dir().write("sim-v2.csv", test::readFile(test::simCatalogue()));
        WorkerRunner runner(session->link);
        ParameterWindow editor(*session, runner);
        editor.show();
        QCOMPARE(editor.findChild<QLabel*>("lblCatalogue")->text(), QString("Каталог не найден"));

        // Replaces the file dialog: every request for a file name returns the broken catalogue.
        setFileNameSource([&](FileDialogKind) { return QString::fromStdString(broken.string()); });
        click(editor, "btnCatalogue");
        QTRY_COMPARE(m_messages.size(), std::size_t(1));
        QVERIFY2(m_messages[0].text.find("Каталог не используется") != std::string::npos, m_messages[0].text.c_str());
        // A refused catalogue is not remembered.
        QVERIFY(!std::filesystem::exists(m_fixture.dir().path() / "catalogue-choices.txt"));

        // A good one is taken, remembered for the model, and read by at once.
        setFileNameSource([&](FileDialogKind) { return QString::fromStdString(good.string()); });
        // The choice is accepted and a read starts at once, without the read button.
        click(editor, "btnCatalogue");
        setFileNameSource({});
        QTRY_COMPARE(grid(editor, "stgMain")->rowCount(), 4);
        QCOMPARE(editor.findChild<QLabel*>("lblCatalogue")->text(), QString("Каталог: sim-v2.csv"));
        // The choice is stored as the model name, a tab, the full path and a newline.
        QCOMPARE(test::readFile(m_fixture.dir().path() / "catalogue-choices.txt"), "SIM\t" + good.string() + "\n");
        // No new message: the read by the chosen catalogue succeeded.
        QCOMPARE(m_messages.size(), std::size_t(1));

        // The next window of this model starts with it.
        ParameterWindow next(*session, runner);
        QCOMPARE(next.findChild<QLabel*>("lblCatalogue")->text(), QString("Каталог: sim-v2.csv"));
    }

    void aFailedReadIsReported_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("countFields");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::newRow("silent") << "fault request=* silent\n" << 6 << "Устройство не отвечает." << "Сообщение об ошибке";
        QTest::newRow("checksum") << "fault request=* crc\n" << 6 << "Ошибка CRC" << "Внимание";
        // The device answers with only part of the reply, which is reported the same way as a
        // checksum error.
        QTest::newRow("cut short") << "fault request=* short=6\n" << 6 << "Ошибка CRC" << "Внимание";
        // 2 x 127 + 2 registers kept to 8 bits asks for none, which the device refuses.
        QTest::newRow("refused") << "" << 127 << "Прибор отказал в чтении параметров (код ошибки 3)." << "Внимание";
    }

    void aFailedReadIsReported()
    {
        QFETCH(QString, scenario);
        QFETCH(int, countFields);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        test::SimProcess sim({}, scenario.toStdString());
        // The register count of the no-catalogue read depends on countFields, which the "refused"
        // row sets to 127.
        auto session = openSession(sim, m_fixture.dir(), static_cast<std::uint8_t>(countFields));
        QVERIFY(session);
        // Without a catalogue the read is the device's own, whose register
        // count comes from the fields.
        std::filesystem::remove_all(m_fixture.dir().path() / "catalogues");
        WorkerRunner runner(session->link);
        ParameterWindow editor(*session, runner);
        editor.show();
        click(editor, "btnMCURead");
        // The long timeout leaves room for the silent device's full wait before the error is
        // reported.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), std::size_t(1), 10000);
        QCOMPARE(QString::fromStdString(m_messages[0].text), text);
        QCOMPARE(QString::fromStdString(m_messages[0].caption), caption);
        // After a failure every grid is as it was before: one empty row and an empty header.
        for (const QString& name : kGrids) {
            QCOMPARE(grid(editor, name)->rowCount(), 1);
            QCOMPARE(headerText(*grid(editor, name), 1), QString());
        }
        // A failed read leaves the editor open.
        QVERIFY(editor.isVisible());
    }

    void closingDuringAReadEndsItAtOnce()
    {
        test::SimProcess sim({}, "fault request=* silent\n");
        auto session = openSession(sim, m_fixture.dir());
        QVERIFY(session);
        WorkerRunner runner(session->link);
        auto editor = std::make_unique<ParameterWindow>(*session, runner);
        editor->show();
        click(*editor, "btnMCURead");
        QTRY_COMPARE(sim.requestsHeard(), 1);  // the read is waiting for the answer now
        QElapsedTimer closing;
        closing.start();
        // Closed while the read waits for an answer that never comes.
        editor->close();
        // Waiting out the silent device would take 4 s.
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isVisible(), 2500);
        QVERIFY2(closing.elapsed() < 2500, qPrintable(QString::number(closing.elapsed())));
        editor.reset();
        QVERIFY(!session->link.transport().interrupted());  // the next exchange is not cut short
        // Gives any late outcome of the abandoned read time to arrive; none may be reported.
        QTest::qWait(100);
        QVERIFY(m_messages.empty());

        // Destroying a window whose read still runs waits for it, briefly.
        editor = std::make_unique<ParameterWindow>(*session, runner);
        click(*editor, "btnMCURead");
        // The count is cumulative over the simulator's life, so the second read brings it to 2.
        QTRY_COMPARE(sim.requestsHeard(), 2);
        closing.restart();
        // Destroyed without closing first, while its read is still waiting.
        editor.reset();
        QVERIFY2(closing.elapsed() < 2500, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(!session->link.transport().interrupted());
    }
};

// Creates the application object and runs every private slot of the class in turn.
QTEST_MAIN(ParameterWindowTest)
#include "parameter_window_test.moc"
