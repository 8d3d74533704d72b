// Archive reads in the real window (offscreen), against the simulated device.

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "acquire/value_texts.h"
#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "archive/gui/archive_dialog.h"
#include "archive/gui/archive_worker.h"
#include "gui/message_box.h"
#include "gui/window_preferences.h"
#include "link/gui/connection_dialog.h"
#include "sim/record_values.h"
#include "support/modal_dialog.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

// Every slot runs between init and cleanup, which set up and tear down the fixture; the slots
// drive a real ArchiveDialog or MainWindow and check the messages the fixture collected.
class ArchiveWindowTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;
    // Bound to the fixture's message list so slots can clear and read it; it is declared after
    // m_fixture, which is therefore constructed first.
    std::vector<UserMessage>& m_messages = m_fixture.messages();

    // Asks for an hourly archive over the given days.
    static void readHourly(MainWindow& w, QDate from, QDate to)
    {
        // The handler is registered before the action that opens the dialog, so it sets the dates
        // and clicks Read once the dialog shows; the hour combos keep what the dialog starts with.
        test::whenOpen<ArchiveDialog>([from, to](ArchiveDialog& d) {
            d.findChild<QDateEdit*>("edtBeginDate")->setDate(from);
            d.findChild<QDateEdit*>("edtEndDate")->setDate(to);
            d.findChild<QPushButton*>("btnRead")->click();
        });
        w.findChild<QAction*>("btnReadData")->trigger();
    }

    static int progress(MainWindow& w) { return w.findChild<QProgressBar*>("pgsMain")->value(); }

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    // A new dialog starts hourly with end hour 23, today as the begin date and the hour combos
    // visible.
    void dialogShowsHoursOnlyForHourlyReads()
    {
        ArchiveDialog dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString("Архивные данные"));
        QCOMPARE(dialog.findChild<QComboBox*>("cmbType")->currentText(), QString("по часам"));
        QCOMPARE(dialog.findChild<QComboBox*>("cmbHHEnd")->currentText(), QString("23"));
        QCOMPARE(dialog.findChild<QDateEdit*>("edtBeginDate")->date(), QDate::currentDate());
        QVERIFY(dialog.findChild<QWidget*>("cmbHHBegin")->isVisible());
        // Index 2 is Monthly, which hides both hour combos and the end-hour label.
        dialog.findChild<QComboBox*>("cmbType")->setCurrentIndex(2);
        QVERIFY(!dialog.findChild<QWidget*>("cmbHHBegin")->isVisible());
        QVERIFY(!dialog.findChild<QWidget*>("lblHHEnd")->isVisible());
        QCOMPARE(dialog.type(), ArchiveType::Monthly);
    }

    // The last request read comes back in the next dialog; a dialog left
    // with "Отмена" keeps nothing, and what the device cannot hold is not offered.
    void dialogOffersTheLastRequestAgain()
    {
        {
            // Hours 6 to 18 are picked while hourly, then the type is switched to daily before
            // Read; the accepted dialog stores all of it, the hours included.
            ArchiveDialog dialog;
            dialog.findChild<QComboBox*>("cmbType")->setCurrentIndex(0);
            dialog.findChild<QDateEdit*>("edtBeginDate")->setDate(QDate(2017, 3, 5));
            dialog.findChild<QDateEdit*>("edtEndDate")->setDate(QDate(2017, 3, 7));
            dialog.findChild<QComboBox*>("cmbHHBegin")->setCurrentIndex(6);
            dialog.findChild<QComboBox*>("cmbHHEnd")->setCurrentIndex(18);
            dialog.findChild<QComboBox*>("cmbType")->setCurrentIndex(1);
            dialog.findChild<QPushButton*>("btnRead")->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        {
            ArchiveDialog dialog;
            dialog.show();
            QCOMPARE(dialog.type(), ArchiveType::Daily);
            QVERIFY(!dialog.findChild<QWidget*>("cmbHHBegin")->isVisible());
            QCOMPARE(dialog.findChild<QDateEdit*>("edtBeginDate")->date(), QDate(2017, 3, 5));
            QCOMPARE(dialog.findChild<QDateEdit*>("edtEndDate")->date(), QDate(2017, 3, 7));
            QCOMPARE(dialog.beginHour(), 6);
            QCOMPARE(dialog.endHour(), 18);
            // Switching to monthly and then cancelling stores nothing, so the next dialog is still
            // daily.
            dialog.findChild<QComboBox*>("cmbType")->setCurrentIndex(2);
            dialog.findChild<QPushButton*>("btnCancel")->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(ArchiveDialog().type(), ArchiveType::Daily);

        // Stored values that cannot be used fall back one by one: kind 7 to hourly, a begin date
        // in 1999 to today, end hour "x" to 23, while the stored end date stays.
        setPreference("archive/kind", 7);
        setPreference("archive/from", QDate(1999, 12, 31));
        setPreference("archive/toHour", "x");
        ArchiveDialog fallback;
        QCOMPARE(fallback.type(), ArchiveType::Hourly);
        QCOMPARE(fallback.findChild<QDateEdit*>("edtBeginDate")->date(), QDate::currentDate());
        QCOMPARE(fallback.findChild<QDateEdit*>("edtEndDate")->date(), QDate(2017, 3, 7));
        QCOMPARE(fallback.endHour(), 23);
    }

    void timeLeftIsEstimatedFromThePaceSoFar_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // The text is empty under five seconds, with only two periods done, or with nothing left;
        // otherwise the pace so far times the periods left, rounded up.
        QTest::newRow("first seconds") << qint64(4999) << 100 << 25000 << QString();
        QTest::newRow("first periods") << qint64(60000) << 2 << 25000 << QString();
        QTest::newRow("all done") << qint64(60000) << 24 << 24 << QString();
        // 6000 ms for 10 periods is 600 ms each; 6 left make 3.6 s, shown as 5 s.
        QTest::newRow("seconds, in fives up") << qint64(6000) << 10 << 16 << "осталось ~5 с";
        // One second each: 41 left is 41 s, rounded up to 45 s.
        QTest::newRow("seconds") << qint64(10000) << 10 << 51 << "осталось ~45 с";
        // 60 periods left at one second each are 60 s, shown as 1 minute; the 120 of the next row
        // show as 2.
        QTest::newRow("a minute, rounded up") << qint64(10000) << 10 << 70 << "осталось ~1 мин";
        QTest::newRow("minutes") << qint64(10000) << 10 << 130 << "осталось ~2 мин";
        // 300 ms each for 24900 left is 7470 s, about 124.5 minutes, rounded up to 2 h 5 min.
        QTest::newRow("hours") << qint64(30000) << 100 << 25000 << "осталось ~2 ч 5 мин";
    }

    void timeLeftIsEstimatedFromThePaceSoFar()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(archiveTimeLeftText(elapsedMs, done, total), text);
    }

    void dialogRefusesDatesTheDeviceCannotHold_data()
    {
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("message");
        // The message names whichever date falls outside 2000 to 2099, the begin date in one row
        // and the end date in the other.
        QTest::newRow("begin in 1999") << QDate(1999, 12, 31) << QDate(2000, 1, 1) << "Неверная дата 31.12.1999.";
        QTest::newRow("end in 2100") << QDate(2099, 12, 31) << QDate(2100, 1, 1) << "Неверная дата 01.01.2100.";
    }

    void dialogRefusesDatesTheDeviceCannotHold()
    {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QString, message);
        ArchiveDialog dialog;
        dialog.show();
        dialog.findChild<QDateEdit*>("edtBeginDate")->setDate(begin);
        dialog.findChild<QDateEdit*>("edtEndDate")->setDate(end);
        dialog.findChild<QPushButton*>("btnRead")->click();
        // A refused Read leaves the dialog open with its result still Rejected.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_fixture.messageTexts(),
                 QStringList{message + " Прибор хранит только существующие даты 2000–2099 годов. / Внимание"});

        // Cleared so the check after the second click sees only what that click shows.
        m_messages.clear();
        // The first and last days of the allowed years are accepted.
        dialog.findChild<QDateEdit*>("edtBeginDate")->setDate(QDate(2000, 1, 1));
        dialog.findChild<QDateEdit*>("edtEndDate")->setDate(QDate(2099, 12, 31));
        dialog.findChild<QPushButton*>("btnRead")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(m_messages.empty());
    }

    // Ranges that cannot be read are told before anything is asked, with the
    // begin date focused for correction; the edges of each rule are accepted.
    void dialogChecksTheRangeBeforeReading_data()
    {
        const QDate today = QDate::currentDate();
        const QDate tomorrow = today.addDays(1);
        const QString reversed = "Начало периода позже его конца.";
        const QString notYet = "Начало периода ещё не наступило.";
        QTest::addColumn<int>("type");
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("beginHour");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<QString>("message");  // empty: accepted
        // Begin after end is refused for every type, but hourly reads compare hours only when
        // begin and end fall on the same day; daily reads ignore the hours.
        QTest::newRow("daily, begin a day after end") << 1 << QDate(2017, 3, 6) << QDate(2017, 3, 5) << 0 << 23 << reversed;
        QTest::newRow("monthly, begin a year after end") << 2 << QDate(2018, 3, 5) << QDate(2017, 3, 5) << 0 << 23 << reversed;
        QTest::newRow("hourly, one day, hours reversed") << 0 << QDate(2017, 3, 5) << QDate(2017, 3, 5) << 14 << 13 << reversed;
        QTest::newRow("hourly, one day, one hour") << 0 << QDate(2017, 3, 5) << QDate(2017, 3, 5) << 13 << 13 << QString();
        QTest::newRow("hourly, two days, begin hour later") << 0 << QDate(2017, 3, 5) << QDate(2017, 3, 6) << 23 << 0 << QString();
        QTest::newRow("daily, hours not used") << 1 << QDate(2017, 3, 5) << QDate(2017, 3, 5) << 23 << 0 << QString();
        // A begin date after today is refused as not yet started, and this message wins over the
        // reversed one when the end is earlier.
        QTest::newRow("begin tomorrow") << 1 << tomorrow << tomorrow << 0 << 23 << notYet;
        QTest::newRow("begin tomorrow, end before") << 1 << tomorrow << today << 0 << 23 << notYet;
        QTest::newRow("begin today, end tomorrow") << 0 << today << tomorrow << 0 << 23 << QString();
    }

    void dialogChecksTheRangeBeforeReading()
    {
        QFETCH(int, type);
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(int, beginHour);
        QFETCH(int, endHour);
        QFETCH(QString, message);
        ArchiveDialog dialog;
        dialog.show();
        dialog.findChild<QComboBox*>("cmbType")->setCurrentIndex(type);
        auto* beginEdit = dialog.findChild<QDateEdit*>("edtBeginDate");
        beginEdit->setDate(begin);
        dialog.findChild<QDateEdit*>("edtEndDate")->setDate(end);
        dialog.findChild<QComboBox*>("cmbHHBegin")->setCurrentIndex(beginHour);
        dialog.findChild<QComboBox*>("cmbHHEnd")->setCurrentIndex(endHour);
        auto* read = dialog.findChild<QPushButton*>("btnRead");
        // Focus starts on the button, so the later check shows that the refusal moved it to the
        // begin date.
        read->setFocus();  // as if clicked with the mouse
        read->click();
        if (message.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(m_messages.empty());
            return;
        }
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_fixture.messageTexts(), QStringList{message + " / Внимание"});
        QCOMPARE(dialog.focusWidget(), beginEdit);
    }

    // A refused range sends nothing: the window stays idle with no rows.
    void refusedRangeStartsNoRead()
    {
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, 0);
        bool stayedOpen = false;
        test::whenOpen<ArchiveDialog>([&stayedOpen](ArchiveDialog& d) {
            d.findChild<QDateEdit*>("edtBeginDate")->setDate(QDate(2017, 3, 6));
            d.findChild<QDateEdit*>("edtEndDate")->setDate(QDate(2017, 3, 5));
            d.findChild<QPushButton*>("btnRead")->click();
            // The refused click leaves the dialog open; the handler records that and rejects the
            // dialog so the action that opened it can return.
            stayedOpen = d.isVisible();
            d.reject();
        });
        w->findChild<QAction*>("btnReadData")->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(w->state(), AppState::ConnectedIdle);
        QVERIFY(w->table().rows().empty());
        QCOMPARE(m_fixture.messageTexts(), QStringList{"Начало периода позже его конца. / Внимание"});
    }

    void hourlyArchiveOfOneDay_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("own") << 0;
        QTest::newRow("modbus") << 1;
    }

    // Runs for both protocols: 24 rows, one per hour, with hour 13's values matching the
    // simulator's record for that period, written with a comma.
    void hourlyArchiveOfOneDay()
    {
        QFETCH(int, protocol);
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, protocol);
        readHourly(*w, QDate(2017, 3, 5), QDate(2017, 3, 5));
        QTRY_COMPARE(w->state(), AppState::ArchiveRunning);
        // The read is seen starting, then must return to idle within 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(w->state(), AppState::ConnectedIdle, 10000);
        const auto& rows = w->table().rows();
        QCOMPARE(rows.size(), std::size_t(24));
        QCOMPARE(rows.front().caption, QString("00:05.03.2017"));
        QCOMPARE(rows.back().caption, QString("23:05.03.2017"));
        // Year 17, month 3, day 5, hour 13 of the read.
        const sim::ArchivePeriod p{17, 3, 5, 13};
        auto value = [&](int field) { return QString::fromStdString(numberText(sim::archiveFieldValue(field, p), ",")); };
        QCOMPARE(rows[13].cells.mid(0, 4), (QStringList{value(1), value(2), value(3), "01:00:00"}));
        QCOMPARE(rows[13].icon, RowIcon::Plain);  // day 5 has its status bit set
        // Only Modbus rows carry the record's own hour and date, as two more columns holding 13
        // and 50317.
        if (protocol == 1) {
            QCOMPARE(w->table().columnCaptions().mid(6), (QStringList{"Час архива", "Дата архива"}));
            QCOMPARE(rows[13].cells.mid(5), (QStringList{"13", "50317"}));
        }
        // A finished read leaves the bar at 100 and hidden, with no message shown.
        QCOMPARE(progress(*w), 100);
        QVERIFY(w->findChild<QProgressBar*>("pgsMain")->isHidden());
        QCOMPARE(w->session().window.reportType, 0);
        QVERIFY(m_messages.empty());
    }

    void stopEndsTheReadAfterTheCurrentExchange()
    {
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, 0);
        // A whole year of hours, 8760 periods in 2017, so the read is still running when it is
        // stopped.
        readHourly(*w, QDate(2017, 1, 1), QDate(2017, 12, 31));
        // At least five rows mean the read is under way; meanwhile the bar is shown and
        // current-data reading is disabled.
        QTRY_VERIFY(w->table().rowCount() >= 5);
        QVERIFY(!w->findChild<QProgressBar*>("pgsMain")->isHidden());
        QVERIFY(!w->findChild<QAction*>("btnCurrentData")->isEnabled());
        const int stood = progress(*w);
        w->findChild<QAction*>("NReadData")->trigger();  // the same command stops it
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
        const int rows = w->table().rowCount();
        QVERIFY(rows < 8760);
        // Once the runner is idle the row count no longer grows.
        QVERIFY(w->runner().idle());
        QCOMPARE(w->table().rowCount(), rows);
        // A stopped read does not look finished: the bar stays where it stood.
        QVERIFY(stood < 100);
        QCOMPARE(progress(*w), stood);
        QCOMPARE(w->findChild<QProgressBar*>("pgsMain")->text(), QString("%1 %").arg(stood));
        // Current-data reading comes back once the read has stopped.
        QVERIFY(w->findChild<QAction*>("btnCurrentData")->isEnabled());
    }
};

QTEST_MAIN(ArchiveWindowTest)
#include "archive_window_test.moc"
