// What an operator who uses the main window all day relies on: keys for
// every command, a running poll that shows itself, message rows that name
// their period, captions read whole, and a status bar that says what goes on.

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <map>
#include <memory>

#include "app/gui/main_window.h"
#include "archive/gui/archive_dialog.h"
#include "files/gui/chart_window.h"
#include "link/gui/connection_dialog.h"
#include "gui/file_dialogs.h"
#include <QStatusBar>
#include "support/modal_dialog.h"
#include "support/sim_process.h"
#include "support/window_checks.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

QChar altLetter(const QString& text)
{
    const qsizetype at = text.indexOf('&');
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
}

// Each menu's items (and the menu bar's menus) have Alt letters of their
// own; what is wrong, as text.
QStringList letterProblems(const QList<QAction*>& items, const QString& where)
{
    QStringList problems;
    std::map<QChar, QString> taken;
    for (const QAction* item : items) {
        if (item->isSeparator())
            continue;
        const QChar letter = altLetter(item->text());
        if (letter.isNull())
            problems << where + ": no letter in " + item->text();
        else if (!taken.emplace(letter, item->text()).second)
            problems << where + ": " + item->text() + " shares its letter with " + taken[letter];
        if (item->menu())
            problems << letterProblems(item->menu()->actions(), item->text());
    }
    return problems;
}

// What runs, in the status bar.
QString runningText(MainWindow& w)
{
    return w.findChild<QLabel*>("lblRunning")->text();
}

// What just happened, in the status bar.
QString toldText(MainWindow& w)
{
    return w.statusBar()->currentMessage();
}

}  // namespace

class OperatorDayTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;
    std::vector<UserMessage>& m_messages = m_fixture.messages();

    // The hours of 05.03.2017, 24 rows.
    static void readFifthOfMarch(MainWindow& w)
    {
        test::whenOpen<ArchiveDialog>([](ArchiveDialog& d) {
            d.findChild<QDateEdit*>("edtBeginDate")->setDate(QDate(2017, 3, 5));
            d.findChild<QDateEdit*>("edtEndDate")->setDate(QDate(2017, 3, 5));
            d.findChild<QPushButton*>("btnRead")->click();
        });
        w.findChild<QAction*>("btnReadData")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), AppState::ArchiveRunning, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), AppState::ConnectedIdle, 15000);
        QCOMPARE(w.table().rowCount(), 24);
    }

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup()
    {
        setFileNameSource({});
        m_fixture.tearDown();
    }

    void everyMenuItemHasALetterAndTheCommonOnesKeys()
    {
        MainWindow w;
        const QStringList problems = letterProblems(w.menuBar()->actions(), "menu bar");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        const std::map<QString, QString> keys = {
            {"NOpen", "Ctrl+O"},     {"NSaveAs", "Ctrl+S"},      {"NClose", "Ctrl+Q"},    {"NConnect", "F3"},
            {"NDisconnect", "F4"},   {"NCurrentData", "F5"},     {"NScreenData", "F6"},   {"NReadData", "F7"},
            {"NDateTime", "F8"},     {"NStop", "Esc"},           {"NChart", "Ctrl+G"},    {"NMonitor", "Ctrl+M"},
            {"NScan", "Ctrl+F"},     {"NHelp", "F1"},            {"NMenuBar", "F10"},     {"btnMCUParam", "F9"},
        };
        for (const auto& [name, sequence] : keys)
            QCOMPARE(w.findChild<QAction*>(name)->shortcut().toString(), sequence);
        // Two holders of one key would fire neither.
        std::map<QString, QString> holders;
        for (const QAction* action : w.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QString key = action->shortcut().toString();
            if (!key.isEmpty() && !holders.emplace(key, action->objectName()).second)
                QFAIL(qPrintable(key + " held by " + holders[key] + " and " + action->objectName()));
        }
        // F9's command is in "Сервис", besides its tool button.
        const QMenu* service = w.menuBar()->actions()[4]->menu();
        QCOMPARE(w.menuBar()->actions()[4]->text(), QString("&Сервис"));
        QVERIFY(service->actions().contains(w.findChild<QAction*>("btnMCUParam")));
    }

    // The main window's command keys work while one of the program's own
    // windows is the active one; that window's Esc still closes it.
    void commandKeysWorkFromTheProgramsOtherWindows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("monitor") << "frmMonitor";
        QTest::newRow("chart") << "frmChart";
        QTest::newRow("help") << "frmHelp";
    }

    void commandKeysWorkFromTheProgramsOtherWindows()
    {
        QFETCH(QString, window);
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, 0);
        QVERIFY(w);
        if (window == "frmMonitor") {
            w->findChild<QAction*>("NMonitor")->trigger();
        } else if (window == "frmHelp") {
            w->findChild<QAction*>("NHelp")->trigger();
        } else {
            auto* chart = new ChartWindow({ChartSeries{1, "W1 [ГДж]", "ГДж", {{{45351.0, 1.5}, {45351.5, 2.5}}}}}, w.get());
            chart->setAttribute(Qt::WA_DeleteOnClose);
        }
        QWidget* other = w->findChild<QWidget*>(window);
        QVERIFY(other && test::showActive(*other));
        auto press = [other](Qt::Key key) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == other ? focus : other, key);
        };

        press(Qt::Key_F5);
        QCOMPARE(w->state(), AppState::CurrentDataPolling);
        QTRY_COMPARE(w->table().rowCount(), 1);
        press(Qt::Key_F5);
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
        QVERIFY(other->isVisible());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!other->isVisible());
        QVERIFY(m_messages.empty());
    }

    void f10OpensTheMenuBar()
    {
        MainWindow w;
        QVERIFY(test::showActive(w));
        QTest::keyClick(&w, Qt::Key_F10);
        QTRY_COMPARE(w.menuBar()->activeAction(), w.menuBar()->actions().constFirst());
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : w.menuBar(), Qt::Key_Escape);
    }

    // A key does nothing while its command is disabled; a running poll shows
    // pressed and checked, the status bar says how to stop it, and Esc does.
    void pollsRunByKeyAndShowThatTheyRun_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("running");
        QTest::newRow("current") << int(Qt::Key_F5) << "CurrentData" << int(AppState::CurrentDataPolling)
                                 << "Опрос текущих: Esc — стоп";
        QTest::newRow("screen") << int(Qt::Key_F6) << "ScreenData" << int(AppState::ScreenDataPolling)
                                << "Опрос экранных: Esc — стоп";
    }

    void pollsRunByKeyAndShowThatTheyRun()
    {
        QFETCH(int, key);
        QFETCH(QString, command);
        QFETCH(int, state);
        QFETCH(QString, running);
        test::SimProcess sim;
        m_fixture.writeSettings(sim.portPath(), 0);
        MainWindow w;
        QVERIFY(test::showActive(w));
        QTest::keyClick(&w, Qt::Key(key));
        QCOMPARE(w.state(), AppState::NotConnected);
        QVERIFY(w.runner().idle());

        QVERIFY(test::WindowFixture::connectTo(w, sim.portPath()));
        QVERIFY(test::showActive(w));
        QTest::keyClick(&w, Qt::Key(key));
        QCOMPARE(int(w.state()), state);
        QVERIFY(w.findChild<QAction*>("N" + command)->isChecked());
        QVERIFY(w.findChild<QAction*>("btn" + command)->isChecked());
        QCOMPARE(runningText(w), running);
        QTRY_COMPARE(w.table().rowCount(), 1);

        QTest::keyClick(&w, Qt::Key_Escape);
        QTRY_COMPARE(w.state(), AppState::ConnectedIdle);
        QVERIFY(!w.findChild<QAction*>("N" + command)->isChecked());
        QVERIFY(!w.findChild<QAction*>("btn" + command)->isChecked());
        QCOMPARE(runningText(w), QString());
        QVERIFY(m_messages.empty());
    }

    // Modbus's two extra columns get their captions from the command that
    // fills them; the columns widen so the captions read whole.
    void captionsSetLaterReadWhole()
    {
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, 1);
        QVERIFY(w);
        w->show();
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->table().rowCount(), 1);
        auto* view = w->findChild<QTableView*>("lstMain");
        const int columns = w->table().columnCount();
        for (int c = columns - 2; c < columns; ++c) {
            QVERIFY(!w->table().columnCaptions()[c].isEmpty());
            QVERIFY2(view->columnWidth(c) >= view->horizontalHeader()->sectionSizeHint(c),
                     qPrintable(w->table().columnCaptions()[c]));
        }
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
    }

    // A message row shows its period before the message, as do its tooltip
    // and, once selected, the status bar; the row's text stays as it goes
    // into files.
    void messageRowsNameTheirPeriod()
    {
        test::SimProcess sim({}, "fault period=05.03.2017/10 nodata\n");
        auto w = m_fixture.connectedWindow(sim, 0);
        QVERIFY(w);
        w->show();
        readFifthOfMarch(*w);
        const QModelIndex missing = w->table().index(10, 0);
        QCOMPARE(missing.data().toString(), QString("05.03.2017, час 10 — данные отсутствуют"));
        QCOMPARE(w->results().snapshot().rows[10], std::vector<std::string>{" - данные отсутствуют"});
        QCOMPARE(missing.data(Qt::ToolTipRole).toString(), QString("Период: 05.03.2017, час 10"));
        QVERIFY(w->table().index(9, 0).data(Qt::ToolTipRole).isNull());  // a data row names its own

        w->findChild<QTableView*>("lstMain")->setCurrentIndex(missing);
        QCOMPARE(toldText(*w), QString("« - данные отсутствуют» — период: 05.03.2017, час 10"));
    }

    // A connection attempt shows that it runs and where it goes.
    void connectingShowsWhereItGoes()
    {
        test::SimProcess sim({}, "fault request=* silent\n");
        m_fixture.writeSettings(sim.portPath(), 1);
        MainWindow w;
        test::whenOpen<ConnectionDialog>([](ConnectionDialog& d) { d.findChild<QPushButton*>("btnOk")->click(); });
        w.findChild<QAction*>("btnConnect")->trigger();
        QTRY_COMPARE(w.state(), AppState::Connecting);
        QCOMPARE(toldText(w), QString("Подключение: порт %1, адрес %2, протокол Modbus…")
                                    .arg(QString::fromStdString(sim.portPath()))
                                    .arg(w.session().line().address));
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), AppState::NotConnected, 10000);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(toldText(w), QString());
        QCOMPARE(m_messages.size(), std::size_t(1));
    }

    // The title names the data file saved or opened; the status bar says
    // what was written; a new connection's table has no file.
    void titleAndStatusNameTheDataFile()
    {
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, 0);
        QVERIFY(w);
        readFifthOfMarch(*w);
        const QString file = QString::fromStdString((m_fixture.dir().path() / "boiler.dat").string());
        setFileNameSource([&](FileDialogKind) { return file; });

        w->findChild<QAction*>("NSaveAs")->trigger();
        QVERIFY2(m_messages.empty(), qPrintable(m_fixture.messageTexts().join("; ")));
        QCOMPARE(toldText(*w), "Записан файл " + file + " (строк: 24).");
        QCOMPARE(w->windowTitle(), QString("boiler.dat — Visual Orvanic"));

        w->findChild<QAction*>("btnDisconnect")->trigger();
        QVERIFY(test::WindowFixture::connectTo(*w, sim.portPath()));
        QCOMPARE(w->windowTitle(), QString("Visual Orvanic"));
        w->findChild<QAction*>("btnDisconnect")->trigger();
        QTRY_VERIFY(w->runner().idle());
        w->findChild<QAction*>("NOpen")->trigger();
        QVERIFY2(m_messages.empty(), qPrintable(m_fixture.messageTexts().join("; ")));
        QCOMPARE(w->windowTitle(), QString("boiler.dat — Visual Orvanic"));
    }
};

QTEST_MAIN(OperatorDayTest)
#include "operator_day_test.moc"
