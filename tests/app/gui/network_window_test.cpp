// The main window (offscreen) on a network port name: ser2net, a serial
// device server we did not write, in front of the simulated device.

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QtTest>

#include "acquire/value_texts.h"
#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "archive/gui/archive_dialog.h"
#include "link/gui/connection_dialog.h"
#include "sim/record_values.h"
#include "support/modal_dialog.h"
#include "support/ser2net_process.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

// Runs the main window offscreen against a simulated device reached through a ser2net server. It
// connects through the server's plain TCP name with the own protocol, and through its RFC 2217
// name with Modbus. It then reads the daily archive for March 2017 and disconnects. Settings are
// written through the fixture before the window is built, and dialogs are answered by whenOpen
// handlers registered before the action that opens them.
class NetworkWindowTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void connectsAndReadsADailyArchiveThroughASerialServer_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("telnet");
        QTest::newRow("own over tcp") << 0 << false;
        QTest::newRow("modbus over rfc2217") << 1 << true;
    }

    void connectsAndReadsADailyArchiveThroughASerialServer()
    {
        QFETCH(int, protocol);
        QFETCH(bool, telnet);
        // Skips rather than fails where ser2net is not installed at that path.
        if (!test::Ser2netProcess::installed())
            QSKIP("/usr/sbin/ser2net is missing (Debian package ser2net)");
        test::SimProcess sim;
        test::Ser2netProcess server(sim.portPath());
        // The telnet column selects the server's RFC 2217 name; otherwise the plain TCP one is
        // used.
        const std::string port = telnet ? server.rfc2217Name() : server.tcpName();
        m_fixture.writeSettings(port, protocol);

        MainWindow w;
        test::whenOpen<ConnectionDialog>([](ConnectionDialog& d) { d.findChild<QPushButton*>("btnOk")->click(); });
        w.findChild<QAction*>("btnConnect")->trigger();
        // Waits up to 6 s, since the connection passes through the server before reaching the
        // simulator.
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), AppState::ConnectedIdle, 6000);
        QCOMPARE(m_fixture.messageTexts(), QStringList());
        QCOMPARE(w.header().text(), QString("Подключено устройство X-A40 1 №1234"));
        QCOMPARE(w.session().line().port, port);

        test::whenOpen<ArchiveDialog>([](ArchiveDialog& d) {
            d.findChild<QComboBox*>("cmbType")->setCurrentIndex(1);  // по суткам
            d.findChild<QDateEdit*>("edtBeginDate")->setDate(QDate(2017, 3, 1));
            d.findChild<QDateEdit*>("edtEndDate")->setDate(QDate(2017, 3, 31));
            d.findChild<QPushButton*>("btnRead")->click();
        });
        w.findChild<QAction*>("btnReadData")->trigger();
        // The read is complete once there are 31 rows, one per day of March, and the window is
        // idle again.
        QTRY_VERIFY_WITH_TIMEOUT(w.table().rowCount() == 31 && w.state() == AppState::ConnectedIdle, 10000);
        const auto& rows = w.table().rows();
        QCOMPARE(rows.front().caption, QString("01.03.2017"));
        QCOMPARE(rows.back().caption, QString("31.03.2017"));
        const sim::ArchivePeriod day5{17, 3, 5, sim::kWholePeriod};
        // Expected cells come from the simulator's own value function for the same period,
        // formatted with a comma separator, so no figures are fixed in the test.
        auto value = [&](int field) { return QString::fromStdString(numberText(sim::archiveFieldValue(field, day5), ",")); };
        QCOMPARE(rows[4].caption, QString("05.03.2017"));
        // Cells 0 to 2 are fields 1 to 3; the fourth and fifth are fixed texts for that day.
        QCOMPARE(rows[4].cells.mid(0, 5), (QStringList{value(1), value(2), value(3), "24:00:00", "Обрыв"}));
        QCOMPARE(m_fixture.messageTexts(), QStringList());

        w.findChild<QAction*>("btnDisconnect")->trigger();
        QCOMPARE(w.state(), AppState::NotConnected);
        QCOMPARE(w.header().text(), QString("Прибор не подключен"));
    }
};

QTEST_MAIN(NetworkWindowTest)
#include "network_window_test.moc"
