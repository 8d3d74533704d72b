// The clock read in the real window (offscreen) over a bad line: a garbled
// answer is never shown as the device's clock but told in a message box; the
// next read over a good line opens the dialog, and the window connects again
// afterwards. Every line fault, for every command, is run against the
// exchanges themselves in link/line_contract_test.cpp.

#include <QAction>
#include <QtTest>
#include <memory>

#include "app/gui/main_window.h"
#include "support/clock_dialogs.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

class ClockFaultsTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;
    std::vector<UserMessage>& m_messages = m_fixture.messages();

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void clockOverABadLine_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message");  // of the first read
        // Only an answer with a matching checksum is read as a clock: noise
        // before it used to shift other bytes into a valid date, which the
        // dialog then offered to be set. The other faults are the exchange
        // tests' (link/line_contract_test.cpp).
        QTest::newRow("noise before the answer, own") << 0 << "fault request=2 garbage=8\n" << "Ошибка CRC / Внимание";
    }

    void clockOverABadLine()
    {
        QFETCH(int, protocol);
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        test::SimProcess sim({}, "clock 05.03.2017 10:05:00\n" + scenario.toStdString());
        auto w = m_fixture.connectedWindow(sim, protocol);
        QVERIFY(w);

        test::ClockDialogs dialogs;
        w->findChild<QAction*>("btnDateTime")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.shown().isEmpty() || !m_messages.empty(), 8000);
        QTRY_VERIFY(w->runner().idle());  // nothing more comes of this read
        QCOMPARE(m_fixture.messageTexts(), QStringList{message});
        QCOMPARE(dialogs.shown().size(), 0);

        // The line is good again for the next read.
        m_messages.clear();
        const qsizetype before = dialogs.shown().size();
        w->findChild<QAction*>("btnDateTime")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown().size(), before + 1, 6000);
        QCOMPARE(dialogs.shown().last().date(), QDate(2017, 3, 5));
        QVERIFY(m_messages.empty());
        QCOMPARE(test::WindowFixture::usableAgain(*w), QString());
    }
};

QTEST_MAIN(ClockFaultsTest)
#include "clock_faults_test.moc"
