// Polls and the device clock in the real window (offscreen), against the
// simulated device.

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "acquire/device_clock.h"
#include "acquire/gui/date_time_dialog.h"
#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "gui/message_box.h"
#include "link/crc.h"
#include "link/gui/connection_dialog.h"
#include "support/modal_dialog.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

// Drives the real main window offscreen against a simulated device process. It covers polls and
// their stop, a silent device, a disconnect during a poll, and the clock dialog. init and cleanup
// give each test a fresh fixture. m_messages refers to the fixture's list of messages the window
// would have shown in message boxes.
class LiveDataTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;
    std::vector<UserMessage>& m_messages = m_fixture.messages();

    // Names, without the btn prefix, of the four command actions that are enabled, in a fixed
    // order. Comparing the list with a QStringList therefore checks which commands are on and
    // their order at once.
    static QStringList enabled(MainWindow& w)
    {
        QStringList on;
        for (const char* c : {"DateTime", "CurrentData", "ScreenData", "ReadData"})
            if (w.findChild<QAction*>(QString("btn") + c)->isEnabled())
                on << c;
        return on;
    }

    // The caption followed by the cells of the table's only row. Any other row count gives an
    // empty list, which the tests read as nothing shown yet.
    static QStringList firstRow(MainWindow& w)
    {
        const auto& rows = w.table().rows();
        if (rows.size() != 1)
            return {};
        return QStringList{rows[0].caption} + rows[0].cells;
    }

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void pollsShowTheLatestRowAndStopCleanly_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("firstValues");
        QTest::addColumn<QStringList>("secondValues");
        QTest::addColumn<QStringList>("whilePolling");
        // The numbers use a comma as the decimal separator. The second answer's values differ from
        // the first's, so a replaced row can be told from an added one. While polling, only the
        // running command stays enabled, so it can stop itself.
        QTest::newRow("current, own") << 0 << "CurrentData" << QStringList{"100", "200", "300", "01:00:00", ""}
                                      << QStringList{"100,5", "200,5", "300,5", "02:00:00", "Обрыв"} << QStringList{"CurrentData"};
        QTest::newRow("screen, modbus") << 1 << "ScreenData" << QStringList{"1000", "2000", "3000", "02:00:00", ""}
                                        << QStringList{"1000,25", "2000,25", "3000,25", "04:00:00", ""} << QStringList{"ScreenData"};
    }

    void pollsShowTheLatestRowAndStopCleanly()
    {
        QFETCH(int, protocol);
        QFETCH(QString, command);
        QFETCH(QStringList, firstValues);
        QFETCH(QStringList, secondValues);
        QFETCH(QStringList, whilePolling);
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, protocol);
        w->findChild<QAction*>("btn" + command)->trigger();
        QCOMPARE(enabled(*w), whilePolling);
        // The parameter command is off during a poll as well.
        QVERIFY(!w->findChild<QAction*>("btnMCUParam")->isEnabled());
        QTRY_VERIFY(!firstRow(*w).isEmpty());
        QStringList row = firstRow(*w);
        QVERIFY2(row.size() > 1, qPrintable(row.join('|')));
        // mid(1, 5) skips the caption and compares the first five cells.
        QCOMPARE(row.mid(1, 5), firstValues);
        QCOMPARE(w->table().rows()[0].icon, RowIcon::Ok);
        // Over Modbus, the captions after the sixth column name two more fields, and the row then
        // holds eight entries with the caption counted as one.
        if (protocol == 1) {
            QCOMPARE(w->table().columnCaptions().mid(6), (QStringList{"Текущий час запроса", "Счетчик опросов датчика"}));
            QCOMPARE(row.size(), 8);
        }
        // The next answer replaces the row, after the poll interval.
        QTRY_COMPARE_WITH_TIMEOUT(firstRow(*w).mid(1, 5), secondValues, 3000);

        w->findChild<QAction*>("N" + command)->trigger();  // the same command stops it
        // After the stop, the state returns to connected-idle and all four commands are enabled
        // again, with no message shown.
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
        QTRY_COMPARE(enabled(*w), (QStringList{"DateTime", "CurrentData", "ScreenData", "ReadData"}));
        QVERIFY(m_messages.empty());
    }

    void silentDeviceEndsThePollWithAMessage()
    {
        // The simulator leaves its second request unanswered. The connection is the first request,
        // so the first poll request gets no reply.
        test::SimProcess sim({}, "fault request=2 silent\n");
        auto w = m_fixture.connectedWindow(sim, 0);
        w->findChild<QAction*>("btnCurrentData")->trigger();
        // The 6 s timeout leaves room for the receive wait on a silent line to run out before the
        // message appears.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), std::size_t(1), 6000);
        QCOMPARE(m_messages[0], UserMessage::error("Устройство не отвечает.", "Сообщение об ошибке"));
        QCOMPARE(w->state(), AppState::ConnectedIdle);
        QCOMPARE(enabled(*w), (QStringList{"DateTime", "CurrentData", "ScreenData", "ReadData"}));
        // The failed poll clears the polling flag, and the header says the device is not
        // answering. The next trigger must still connect again and show a row.
        QVERIFY(!w->session().window.currentPolling);
        QVERIFY(w->header().text().startsWith("Прибор не отвечает"));

        // The window is usable: the next poll connects again and works.
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_VERIFY(!firstRow(*w).isEmpty());
        QVERIFY(w->header().text().startsWith("Подключено устройство"));
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
    }

    void disconnectDuringAPollDoesNotWaitForTheDevice()
    {
        test::SimProcess sim({}, "fault request=2 silent\n");
        auto w = m_fixture.connectedWindow(sim, 1);
        w->findChild<QAction*>("btnCurrentData")->trigger();
        // The first request heard is the connection's and the second the poll's, which the
        // simulator leaves unanswered.
        QTRY_COMPARE(sim.requestsHeard(), 2);  // the worker now waits for a silent device
        QElapsedTimer timer;
        timer.start();
        w->findChild<QAction*>("btnDisconnect")->trigger();
        // Disconnect must close the port while the worker is still blocked in its receive. The 2.5
        // s bound is below the silence's length, so passing shows that the wait was cut short.
        QTRY_VERIFY_WITH_TIMEOUT(!w->session().link.isOpen(), 2500);
        // Waiting out the silence would take 4 s.
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(w->state(), AppState::NotConnected);
        QVERIFY(w->findChild<QAction*>("btnConnect")->isEnabled());
        QVERIFY(m_messages.empty());
    }

    void clockDialogShowsTheDeviceClockAndSetsIt_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("own") << 0;
        QTest::newRow("modbus") << 1;
    }

    void clockDialogShowsTheDeviceClockAndSetsIt()
    {
        QFETCH(int, protocol);
        const std::string record = (m_fixture.dir().path() / "requests.txt").string();
        // With --record, the simulator writes each request it hears as a line of hex bytes to the
        // file. The script starts its clock at 29.02.2024 13:05:00.
        test::SimProcess sim({"--record", record}, "clock 29.02.2024 13:05:00\n");
        auto w = m_fixture.connectedWindow(sim, protocol);

        QDate shownDate;
        QTime shownTime;
        QString title;
        // The handler is registered before the action opens the modal dialog. It captures the
        // title and the clock shown, types a new clock and confirms.
        test::whenOpen<ClockDialog>([&](ClockDialog& dialog) {
            title = dialog.windowTitle();
            shownDate = dialog.findChild<QDateEdit*>("edtDate")->date();
            shownTime = dialog.findChild<QTimeEdit*>("edtTime")->time();
            dialog.findChild<QDateEdit*>("edtDate")->setDate(QDate(2016, 10, 16));
            dialog.findChild<QTimeEdit*>("edtTime")->setTime(QTime(16, 16, 16));
            dialog.findChild<QPushButton*>("btnOk")->click();
        });
        w->findChild<QAction*>("btnDateTime")->trigger();
        QTRY_VERIFY(shownDate.isValid());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(title, QString("Дата и время"));
        QCOMPARE(shownDate, QDate(2024, 2, 29));
        // The shown time is allowed up to two seconds past the scripted time.
        QVERIFY2(shownTime >= QTime(13, 5, 0) && shownTime <= QTime(13, 5, 2), qPrintable(shownTime.toString()));

        // The simulator saw exactly the set frame.
        const auto expected = setClockRequest(protocolOf(std::uint8_t(protocol)), 0, {2016, 10, 16}, {16, 16, 16});
        // The expected frame is built for address 0. The text matches the record's form: two-digit
        // uppercase hex bytes separated by spaces.
        QString hex;
        for (std::uint8_t b : expected)
            hex += QString("%1 ").arg(b, 2, 16, QChar('0')).toUpper();
        const QStringList lines = QString::fromStdString(test::readFile(record)).split('\n', Qt::SkipEmptyParts);
        // At least three requests are heard: the connection, the clock read and the set. The set
        // frame must be the last one.
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.last(), hex.trimmed());

        // The device's answer to it never reaches the next exchange, and the
        // device now runs on the new clock.
        QDate dateAfter;
        test::whenOpen<ClockDialog>([&](ClockDialog& dialog) {
            dateAfter = dialog.findChild<QDateEdit*>("edtDate")->date();
            dialog.close();
        });
        // Opening the dialog again reads the clock anew, so the date shown must be the one just
        // set.
        w->findChild<QAction*>("NDateTime")->trigger();
        QTRY_VERIFY(dateAfter.isValid());
        QCOMPARE(dateAfter, QDate(2016, 10, 16));
        QVERIFY(m_messages.empty());
    }

    void invalidClockAnswerIsReported()
    {
        // The fault on the second request, the clock read's, spoils its answer. The window must
        // report this under the Внимание caption and leave no modal dialog open.
        test::SimProcess sim({}, "clock 29.02.2024 13:05:00\nfault request=2 short=5\n");
        auto w = m_fixture.connectedWindow(sim, 0);
        w->findChild<QAction*>("btnDateTime")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), std::size_t(1), 8000);
        QCOMPARE(QString::fromStdString(m_messages[0].caption), QString("Внимание"));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(LiveDataTest)
#include "live_data_test.moc"
