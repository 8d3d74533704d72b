// "Поиск устройств" in the real window (offscreen), against the simulated
// device set to address 17.

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QPointer>
#include <QTableWidget>
#include <QThread>
#include <QtTest>
#include <memory>

#include "app/gui/main_window.h"
#include "link/gui/scan_dialog.h"
#include "support/modal_dialog.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

QPushButton* startButton(ScanDialog& d)
{
    return d.findChild<QPushButton*>("btnStart");
}

void startScan(ScanDialog& d, int from, int to)
{
    d.findChild<QSpinBox*>("edtFrom")->setValue(from);
    d.findChild<QSpinBox*>("edtTo")->setValue(to);
    startButton(d)->click();
}

// The caption without its Alt mark.
QString startCaption(ScanDialog& d)
{
    return startButton(d)->text().remove('&');
}

bool scanEnds(ScanDialog& d, int timeoutMs)
{
    return QTest::qWaitFor([&] { return startCaption(d) == "Начать"; }, timeoutMs);
}

QStringList rowTexts(const QTableWidget& table, int row)
{
    QStringList cells;
    for (int c = 0; c < table.columnCount(); ++c)
        cells << table.item(row, c)->text();
    return cells;
}

}  // namespace

class ScanDialogTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    // A device answering both protocols is one row; connecting keeps the
    // protocol of the settings when the device answers it.
    void findsTheDeviceAndConnectsToIt_data()
    {
        QTest::addColumn<QString>("simProtocol");
        QTest::addColumn<int>("settingsProtocol");
        QTest::addColumn<QString>("protocols");
        QTest::addColumn<int>("connectedProtocol");
        QTest::newRow("Modbus only, settings own") << "modbus" << 0 << "Modbus" << 1;
        QTest::newRow("both, settings own") << "auto" << 0 << "Orvanic, Modbus" << 0;
        QTest::newRow("both, settings Modbus") << "auto" << 1 << "Orvanic, Modbus" << 1;
    }

    void findsTheDeviceAndConnectsToIt()
    {
        QFETCH(QString, simProtocol);
        QFETCH(int, settingsProtocol);
        QFETCH(QString, protocols);
        QFETCH(int, connectedProtocol);
        test::SimProcess sim({"--protocol", simProtocol.toStdString()}, "address 17\n");
        m_fixture.writeSettings(sim.portPath(), settingsProtocol);
        MainWindow w;
        QVERIFY(w.findChild<QAction*>("NScan")->isEnabled());

        bool ended = false;
        QString port;
        QList<QStringList> rows;
        QString status;
        test::whenOpen<ScanDialog>([&](ScanDialog& d) {
            port = d.findChild<QComboBox*>("cmbPort")->currentText();
            startScan(d, 16, 18);
            ended = scanEnds(d, 5000);
            const auto* table = d.findChild<QTableWidget*>("tblDevices");
            for (int r = 0; r < table->rowCount(); ++r)
                rows << rowTexts(*table, r);
            status = d.findChild<QLabel*>("lblStatus")->text();
            d.findChild<QPushButton*>("btnConnect")->click();
        });
        w.findChild<QAction*>("NScan")->trigger();

        QVERIFY(ended);
        QCOMPARE(port, QString::fromStdString(sim.portPath()));
        QCOMPARE(rows, (QList<QStringList>{{"17", protocols, "X-A40 1", "1234"}}));
        QCOMPARE(status, QString("Найдено приборов: 1"));
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), AppState::ConnectedIdle, 5000);
        QCOMPARE(w.header().text(), QString("Подключено устройство X-A40 1 №1234"));
        QCOMPARE(w.session().line().address, 17);
        QCOMPARE(w.session().line().protocol, connectedProtocol);
        QVERIFY(!w.findChild<QAction*>("NScan")->isEnabled());
        QCOMPARE(m_fixture.messageTexts(), QStringList());
    }

    // Enter in the port field starts the search; once it has ended, the
    // device found has the focus and Enter connects to it.
    void searchAndConnectByKeyboard()
    {
        test::SimProcess sim({}, "address 17\n");
        m_fixture.writeSettings(sim.portPath(), 0);
        MainWindow w;

        QString during;
        bool ended = false;
        QString focusAfter;
        bool leftOpen = false;
        test::whenOpen<ScanDialog>([&](ScanDialog& d) {
            d.findChild<QSpinBox*>("edtFrom")->setValue(16);
            d.findChild<QSpinBox*>("edtTo")->setValue(18);
            auto* port = d.findChild<QComboBox*>("cmbPort");
            port->setFocus();
            QTest::keyClick(port, Qt::Key_Return);
            during = startCaption(d);
            ended = scanEnds(d, 5000);
            QWidget* focus = d.focusWidget();
            focusAfter = focus ? focus->objectName() : QString();
            QTest::keyClick(focus ? focus : &d, Qt::Key_Return);
            leftOpen = d.isVisible();
            if (leftOpen)
                d.reject();
        });
        w.findChild<QAction*>("NScan")->trigger();

        QCOMPARE(during, QString("Остановить"));
        QVERIFY(ended);
        QCOMPARE(focusAfter, QString("tblDevices"));
        QVERIFY(!leftOpen);
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), AppState::ConnectedIdle, 5000);
        QCOMPARE(w.session().line().address, 17);
        QCOMPARE(m_fixture.messageTexts(), QStringList());
    }

    // A window of its own: it leaves the main window's menu and tool bar in
    // sight, beside the main window or below its bars.
    void opensClearOfTheMainWindowsBars()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QRect frame;
        test::whenOpen<ScanDialog>([&](ScanDialog& d) {
            frame = d.frameGeometry();
            d.reject();
        });
        w.findChild<QAction*>("NScan")->trigger();

        const QRect main = w.frameGeometry();
        const QRect bars(main.topLeft(), QPoint(main.right(), w.centralWidget()->mapToGlobal(QPoint(0, 0)).y() - 1));
        QVERIFY(bars.height() > 0);
        QVERIFY2(!frame.intersects(bars), qPrintable(QString("scan window at %1,%2, %3×%4")
                                                         .arg(frame.x())
                                                         .arg(frame.y())
                                                         .arg(frame.width())
                                                         .arg(frame.height())));
    }

    // The port field offers the network addresses used before and takes a
    // typed one; a name that fits no form starts no search. A search started
    // on an address puts it first among those remembered.
    void portFieldTakesNetworkAddresses()
    {
        m_fixture.writeSettings("COM3", 1);
        const auto remembered = m_fixture.dir().write("network-ports.txt", "tcp://10.0.0.7:4001\nmodbus-tcp://gw:502\n");
        MainWindow w;
        w.session().window.dataFolder = m_fixture.dir().path().string() + "/";

        QStringList offered;
        bool searched = false;
        QStringList refusal;
        bool ended = false;
        test::whenOpen<ScanDialog>([&](ScanDialog& d) {
            auto* port = d.findChild<QComboBox*>("cmbPort");
            for (int i = 0; i < port->count(); ++i)
                offered << port->itemText(i);
            port->setEditText("modbus-tcp://gw");
            startScan(d, 1, 1);
            searched = startCaption(d) != "Начать";
            refusal = m_fixture.messageTexts();
            // Nothing listens on the discard port of this machine.
            port->setEditText("modbus-tcp://127.0.0.1:9");
            startScan(d, 1, 1);
            ended = scanEnds(d, 10000);
            d.reject();
        });
        w.findChild<QAction*>("NScan")->trigger();

        QCOMPARE(offered.mid(offered.size() - 2), (QStringList{"tcp://10.0.0.7:4001", "modbus-tcp://gw:502"}));
        QVERIFY(offered.contains("COM3"));
        QVERIFY(!searched);
        QCOMPARE(refusal, QStringList{"Неверное имя порта «modbus-tcp://gw». Укажите последовательный порт (COM1, "
                                      "/dev/ttyUSB0) или сетевой адрес: tcp://узел:порт, rfc2217://узел:порт, "
                                      "modbus-tcp://узел:порт. / Внимание"});
        QVERIFY(ended);
        QCOMPARE(w.session().line().port, std::string("COM3"));
        QCOMPARE(test::readFile(remembered), std::string("modbus-tcp://127.0.0.1:9\ntcp://10.0.0.7:4001\nmodbus-tcp://gw:502\n"));
    }

    void stopAndCloseEndTheScanAtOnce()
    {
        test::SimProcess silent({}, "fault request=* silent\n");
        m_fixture.writeSettings(silent.portPath(), 0);
        MainWindow w;

        qint64 stopMs = -1;
        QString status;
        bool underWay = false;
        bool restarted = false;
        test::whenOpen<ScanDialog>([&](ScanDialog& d) {
            startScan(d, 0, 255);
            underWay = QTest::qWaitFor([&] { return d.findChild<QProgressBar*>("pgsScan")->value() > 0; }, 2000);
            QElapsedTimer timer;
            timer.start();
            startButton(d)->click();  // "Остановить"
            if (scanEnds(d, 2000))
                stopMs = timer.elapsed();
            status = d.findChild<QLabel*>("lblStatus")->text();
            // Closed in the middle of a second search.
            startButton(d)->click();
            restarted = QTest::qWaitFor([&] { return d.findChild<QProgressBar*>("pgsScan")->value() > 0; }, 2000);
            d.reject();
        });
        w.findChild<QAction*>("NScan")->trigger();

        QVERIFY(underWay);
        // The rest of the search would take minutes.
        QVERIFY2(stopMs >= 0 && stopMs < 2000, qPrintable(QString::number(stopMs)));
        QVERIFY(status.startsWith("Поиск остановлен."));
        QVERIFY(restarted);
        // The command comes back once the search has let go of the port.
        QTRY_VERIFY_WITH_TIMEOUT(w.findChild<QAction*>("NScan")->isEnabled(), 1000);
        QCOMPARE(w.state(), AppState::NotConnected);
        QVERIFY(!w.session().link.isOpen());
        QCOMPARE(m_fixture.messageTexts(), QStringList());
        QCOMPARE(test::WindowFixture::usableAgain(w), QString());
    }

    // The search hands each device found, then its step of progress, to the
    // dialog. Closed while a device found waits to be shown, the dialog must
    // stay until the search has ended, or the step after it is handed to a
    // dialog that is gone.
    void closedWhileAFindWaitsTheDialogOutlivesTheSearch()
    {
        test::SimProcess sim({"--protocol", "modbus"});  // answers at every address
        m_fixture.writeSettings(sim.portPath(), 0);
        MainWindow w;
        auto* scanCommand = w.findChild<QAction*>("NScan");

        QPointer<ScanDialog> dialog;
        bool hiddenAtOnce = false;
        bool searchEndedFirst = false;
        test::whenOpen<ScanDialog>([&](ScanDialog& d) {
            dialog = &d;
            QObject::connect(&d, &QObject::destroyed, [&] { searchEndedFirst = scanCommand->isEnabled(); });
            d.findChild<QComboBox*>("cmbProtocol")->setCurrentIndex(2);  // Modbus
            // Once the first step is shown the search asks the next address;
            // holding this thread meanwhile leaves that device waiting.
            QObject::connect(
                d.findChild<QProgressBar*>("pgsScan"), &QProgressBar::valueChanged, &d,
                [&d, &hiddenAtOnce] {
                    QTimer::singleShot(0, &d, [&d, &hiddenAtOnce] {
                        QThread::msleep(300);
                        d.reject();
                        hiddenAtOnce = !d.isVisible();
                    });
                },
                Qt::SingleShotConnection);
            startScan(d, 0, 255);
        });
        scanCommand->trigger();

        QVERIFY(hiddenAtOnce);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 2000);
        QVERIFY(searchEndedFirst);
        QCOMPARE(w.state(), AppState::NotConnected);
        QVERIFY(!w.session().link.isOpen());
        QCOMPARE(m_fixture.messageTexts(), QStringList());
    }
};

QTEST_MAIN(ScanDialogTest)
#include "scan_dialog_test.moc"
