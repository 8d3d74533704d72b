// "Дата и время" as real widgets (offscreen): how far the device clock is
// off, the computer's clock as the new value, and Enter sending the clock
// to the simulated device with a word in the main window's status bar.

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

    void computerTimeFillsBothEdits()
    {
        Session session;
        WorkerRunner runner(session.link);
        ClockDialog dialog(session, runner, QDate(2016, 10, 16), QTime(16, 16, 16));
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const QString before = dialog.findChild<QLabel*>("lblClockDifference")->text();
        auto* button = dialog.findChild<QPushButton*>("btnComputerTime");
        QCOMPARE(button->text(), QString("Время &компьютера"));
        // Alt and its letter, as the operator presses it.
        QTest::sendKeyEvent(QTest::Click, &dialog, Qt::Key(QChar(u'К').unicode()), QString("к"), Qt::AltModifier);
        auto shown = [&] {
            return QDateTime(dialog.findChild<QDateEdit*>("edtDate")->date(), dialog.findChild<QTimeEdit*>("edtTime")->time());
        };
        // The button is pressed on its next turn.
        QTRY_VERIFY2(std::abs(shown().secsTo(QDateTime::currentDateTime())) <= 2, qPrintable(shown().toString()));
        // The difference is the device's as read; nothing was sent.
        QCOMPARE(dialog.findChild<QLabel*>("lblClockDifference")->text(), before);
        QVERIFY(dialog.isVisible());
        QVERIFY(runner.idle());
    }

    void enterSendsTheClockAndTellsWhatInTheStatusBar()
    {
        const std::filesystem::path record = m_fixture.dir().path() / "requests.txt";
        test::SimProcess sim({"--record", record.string()});
        Session session;
        test::usePort(session, sim.portPath());
        QVERIFY(session.link.openPort());
        WorkerRunner runner(session.link);
        QMainWindow main;
        main.show();

        ClockDialog dialog(session, runner, QDate(2024, 2, 29), QTime(13, 5, 0), &main);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.findChild<QDateEdit*>("edtDate")->setDate(QDate(2016, 10, 16));
        auto* time = dialog.findChild<QTimeEdit*>("edtTime");
        time->setTime(QTime(16, 16, 16));
        time->setFocus();
        QTest::keyClick(time, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(main.statusBar()->currentMessage(), QString("Прибору отправлены дата и время: 16.10.2016 16:16:16"));
        QTRY_COMPARE(sim.requestsHeard(), 1);
        QCOMPARE(QString::fromStdString(test::readFile(record)).trimmed(),
                 hexOf(setClockRequest(Protocol::Own, session.line().address, {2016, 10, 16}, {16, 16, 16})));
        QVERIFY(m_fixture.messages().empty());
    }
};

QTEST_MAIN(DateTimeDialogTest)
#include "date_time_dialog_test.moc"
