// "Дата и время" as real widgets (offscreen): how far the device clock is
// off, the computer's clock (a scripted one) followed as the new value, and
// Enter sending the clock to the simulated device with a word in the main
// window's status bar.

#include <QDateEdit>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QtTest>
#include <memory>

#include "acquire/device_clock.h"
#include "acquire/gui/date_time_dialog.h"
#include "gui/worker_runner.h"
#include "gui/session.h"
#include "support/gui/session_setup.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

QString hexOf(const std::vector<std::uint8_t>& bytes)
{
    QStringList out;
    for (std::uint8_t b : bytes)
        out << QString("%1").arg(b, 2, 16, QChar('0')).toUpper();
    return out.join(' ');
}

// A simulated device that records what it hears, open on a session of its own.
struct RecordingDevice {
    explicit RecordingDevice(std::filesystem::path file)
        : record(std::move(file))
        , sim({"--record", record.string()})
    {
        test::usePort(session, sim.portPath());
    }

    std::filesystem::path record;
    test::SimProcess sim;
    Session session;
    WorkerRunner runner{session.link};
};

}  // namespace

class DateTimeDialogTest : public QObject {
    Q_OBJECT

    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void differenceFromTheComputerBesideTheDeviceTime_data()
    {
        QTest::addColumn<QDateTime>("device");
        QTest::addColumn<QDateTime>("readAt");
        QTest::addColumn<QString>("text");
        const QDateTime at(QDate(2026, 12, 13), QTime(9, 14, 5));
        QTest::newRow("ahead") << at.addSecs(12) << at << "+12 с";
        QTest::newRow("behind") << at.addSecs(-3) << at << "\u22123 с";
        QTest::newRow("equal") << at << at << "0 с";
        QTest::newRow("ahead past midnight") << QDateTime(QDate(2026, 12, 14), QTime(0, 0, 4))
                                             << QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)) << "+5 с";
    }
    void differenceFromTheComputerBesideTheDeviceTime()
    {
        QFETCH(QDateTime, device);
        QFETCH(QDateTime, readAt);
        QFETCH(QString, text);
        Session session;
        WorkerRunner runner(session.link);
        ClockDialog dialog(session, runner, device.date(), device.time(), nullptr, readAt);
        dialog.show();
        auto* difference = dialog.findChild<QLabel*>("lblClockDifference");
        QVERIFY(difference);
        QCOMPARE(difference->text(), text);
        // On the time's line, right of it.
        const QRect edit = dialog.findChild<QTimeEdit*>("edtTime")->geometry();
        QVERIFY(difference->geometry().left() >= edit.right());
        QVERIFY(difference->geometry().center().y() >= edit.top() && difference->geometry().center().y() <= edit.bottom());
        QCOMPARE(dialog.findChild<QDateEdit*>("edtDate")->date(), device.date());
    }

    // The read's own moment is taken when none is given.
    void differenceAgainstNowByDefault()
    {
        Session session;
        WorkerRunner runner(session.link);
        const QDateTime now = QDateTime::currentDateTime();
        ClockDialog dialog(session, runner, now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        const QString text = dialog.findChild<QLabel*>("lblClockDifference")->text();
        QVERIFY2(text == "0 с" || text == "\u22121 с", qPrintable(text));
    }

    // "Время компьютера" makes the fields the computer's clock, second by
    // second, until the operator edits them; the difference then measures
    // what would be set against that clock.
    void computerTimeFollowsTheClockUntilEdited()
    {
        Session session;
        WorkerRunner runner(session.link);
        QDateTime now(QDate(2026, 12, 13), QTime(9, 14, 5));
        ClockDialog dialog(session, runner, QDate(2026, 12, 13), QTime(9, 14, 2), nullptr, now, [&now] { return now; });
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* difference = dialog.findChild<QLabel*>("lblClockDifference");
        auto* time = dialog.findChild<QTimeEdit*>("edtTime");
        auto shown = [&] { return QDateTime(dialog.findChild<QDateEdit*>("edtDate")->date(), time->time()); };
        QCOMPARE(difference->text(), QString("\u22123 с"));
        // The device's offset as read does not drift with the computer's clock.
        now = now.addSecs(2);
        QTest::qWait(1200);
        QCOMPARE(difference->text(), QString("\u22123 с"));

        QCOMPARE(dialog.findChild<QPushButton*>("btnComputerTime")->text(), QString("Время &компьютера"));
        // Alt and its letter, as the operator presses it; the button is pressed on its next turn.
        QTest::sendKeyEvent(QTest::Click, &dialog, Qt::Key(QChar(u'К').unicode()), QString("к"), Qt::AltModifier);
        QTRY_COMPARE(shown(), now);
        QCOMPARE(difference->text(), QString("0 с"));
        // Across midnight, the date follows too.
        now = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1, 300));
        QTRY_COMPARE(shown(), QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1)));
        QCOMPARE(difference->text(), QString("0 с"));

        time->setFocus();
        time->setCurrentSection(QDateTimeEdit::HourSection);
        QTest::keyClick(time, Qt::Key_Up);
        const QDateTime edited(QDate(2026, 12, 14), QTime(1, 0, 1));
        QCOMPARE(shown(), edited);
        now = now.addSecs(5);
        QTRY_COMPARE(difference->text(), QString("+3595 с"));
        QCOMPARE(shown(), edited);
        QVERIFY(dialog.isVisible());
        QVERIFY(runner.idle());
    }

    // What "Подтвердить" sends: the fields as typed, or, while they follow the
    // computer's clock, that clock at the moment of the press, not the last
    // second shown.
    void confirmSendsTheClockAndTellsWhatInTheStatusBar_data()
    {
        QTest::addColumn<bool>("computerTime");
        QTest::addColumn<int>("hoursTyped");  // Up presses on the hour; none: the date and time set directly
        QTest::addColumn<QDateTime>("sent");
        QTest::newRow("typed") << false << 0 << QDateTime(QDate(2016, 10, 16), QTime(16, 16, 16));
        QTest::newRow("computer's clock") << true << 0 << QDateTime(QDate(2026, 12, 13), QTime(9, 14, 28));
        QTest::newRow("edited after the computer's clock") << true << 2 << QDateTime(QDate(2026, 12, 13), QTime(11, 14, 5));
    }
    void confirmSendsTheClockAndTellsWhatInTheStatusBar()
    {
        QFETCH(bool, computerTime);
        QFETCH(int, hoursTyped);
        QFETCH(QDateTime, sent);
        RecordingDevice device(m_fixture.dir().path() / "requests.txt");
        QVERIFY(device.session.link.openPort());
        Session& session = device.session;
        WorkerRunner& runner = device.runner;
        QMainWindow main;
        main.show();

        QDateTime now(QDate(2026, 12, 13), QTime(9, 14, 5));
        ClockDialog dialog(session, runner, QDate(2024, 2, 29), QTime(13, 5, 0), &main, now, [&now] { return now; });
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* time = dialog.findChild<QTimeEdit*>("edtTime");
        if (computerTime) {
            dialog.findChild<QPushButton*>("btnComputerTime")->click();
            QCOMPARE(time->time(), now.time());
        } else {
            dialog.findChild<QDateEdit*>("edtDate")->setDate(QDate(2016, 10, 16));
            time->setTime(QTime(16, 16, 16));
        }
        time->setFocus();
        time->setCurrentSection(QDateTimeEdit::HourSection);
        for (int i = 0; i < hoursTyped; ++i)
            QTest::keyClick(time, Qt::Key_Up);
        // 23 s on, with no tick in between: the fields still show the old second.
        now = now.addSecs(23);
        QTest::keyClick(time, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(main.statusBar()->currentMessage(), "Прибору отправлены дата и время: " + sent.toString("dd.MM.yyyy HH:mm:ss"));
        QTRY_COMPARE(device.sim.requestsHeard(), 1);
        const CalendarDate date{sent.date().year(), sent.date().month(), sent.date().day()};
        const TimeOfDay clock{sent.time().hour(), sent.time().minute(), sent.time().second()};
        QCOMPARE(QString::fromStdString(test::readFile(device.record)).trimmed(),
                 hexOf(setClockRequest(Protocol::Own, session.line().address, date, clock)));
        QVERIFY(m_fixture.messages().empty());
    }

    // "Отмена", as Esc and the window's close button, sends nothing.
    void cancelSendsNothing()
    {
        RecordingDevice device(m_fixture.dir().path() / "requests.txt");
        QVERIFY(device.session.link.openPort());
        Session& session = device.session;
        WorkerRunner& runner = device.runner;
        ClockDialog dialog(session, runner, QDate(2024, 2, 29), QTime(13, 5, 0));
        dialog.show();
        dialog.findChild<QPushButton*>("btnComputerTime")->click();
        auto* cancel = dialog.findChild<QPushButton*>("btnCancel");
        QCOMPARE(cancel->text(), QString("&Отмена"));
        cancel->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QTest::qWait(300);
        QVERIFY(runner.idle());
        QCOMPARE(device.sim.requestsHeard(), 0);
    }
};

QTEST_MAIN(DateTimeDialogTest)
#include "date_time_dialog_test.moc"
