// The main window as real widgets (offscreen), against the simulated device.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/settings_dialog.h"
#include "app/gui/result_table_model.h"
#include "gui/message_box.h"
#include "link/gui/connection_dialog.h"
#include "session/settings.h"
#include "support/gui/session_setup.h"
#include "support/modal_dialog.h"
#include "support/scratch_fs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/window_checks.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

// Drives a MainWindow built offscreen as real widgets and checks several behaviours. It checks
// which commands are enabled in each AppState, the view toggles and styles, the status-bar layout,
// Tab order and fonts. It also covers connecting to a simulated device process and failing to, and
// the connection and settings dialogs together with what the window writes to QN.cfg. Each test
// runs between m_fixture.setUp and tearDown, and messages the program would show collect in
// m_messages. A dialog is answered by a handler registered with test::whenOpen before the action
// that opens it is triggered. kDeviceCommands names the commands whose menu item (prefix N) and
// tool button (prefix btn) must agree.
const QStringList kDeviceCommands = {"Connect", "Disconnect", "DateTime", "CurrentData", "ScreenData", "ReadData"};

// Accepts the connection dialog with whatever values it opened with, by clicking OK; used as the
// whenOpen handler for a plain connect.
void applyConnection(ConnectionDialog& d)
{
    d.findChild<QPushButton*>("btnOk")->click();
}

// Produces settings-file text through the program's own formatSettings: the given port, speed
// "9600", 8 data bits, the protocol (0 own, 1 Modbus, as the data rows below use them), and 0 and
// false for the last two fields. Tests write it as QN.cfg before building a window and compare it
// with what the window writes at close.
std::string settingsFor(const std::string& port, int protocol)
{
    return formatSettings(Settings{port, "9600", 8, static_cast<std::uint8_t>(protocol), 0, false});
}

}  // namespace

// QtTest runs each private slot as a test, wrapped by init and cleanup; a slot ending in _data
// feeds rows to the slot of the same name.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Its dir() is the scratch folder that QN.cfg is written into; later the file is read back by
    // bare name, so that folder is expected to be the current one.
    test::WindowFixture m_fixture;
    // Bound to the fixture's list of user messages; tests check it for emptiness or exact content
    // after an action.
    std::vector<UserMessage>& m_messages = m_fixture.messages();

    // Enabled state of each device command; tool button and menu item must agree.
    QStringList enabledCommands(MainWindow& w)
    {
        // Collects in kDeviceCommands order, so comparing with a literal list checks order too. A
        // disagreement only warns and drops the command, which makes the caller's QCOMPARE fail.
        QStringList on;
        for (const QString& c : kDeviceCommands) {
            const bool menu = w.findChild<QAction*>("N" + c)->isEnabled();
            const bool button = w.findChild<QAction*>("btn" + c)->isEnabled();
            if (menu != button)
                qWarning() << c << "menu item and tool button disagree";
            if (menu && button)
                on << c;
        }
        // These two commands are probed through one action each: ConfigFields by its menu item,
        // MCUParam by its tool button.
        if (w.findChild<QAction*>("NConfigFields")->isEnabled())
            on << "ConfigFields";
        if (w.findChild<QAction*>("btnMCUParam")->isEnabled())
            on << "MCUParam";
        return on;
    }

    // The handler must be registered before the trigger, because the dialog opens inside it. The
    // connection then completes later, so callers wait on the state with QTRY.
    void connectWindow(MainWindow& w)
    {
        test::whenOpen<ConnectionDialog>(applyConnection);
        w.findChild<QAction*>("btnConnect")->trigger();
    }

private slots:
    // QtTest calls these around every test function and around each data row of a data-driven one.
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    // Without a QN.cfg written by the test, the session holds COM1 at 9600, 8 bits, protocol 0,
    // energy unit 0, no logging and a 1 s poll, with Connect the only device command enabled.
    void startsNotConnectedWithDefaults()
    {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QString("Visual Orvanic"));
        QCOMPARE(w.state(), AppState::NotConnected);
        QCOMPARE(enabledCommands(w), QStringList{"Connect"});
        // File, settings, help and exit commands are enabled before any connection; the second
        // argument names the failing action.
        for (const char* always : {"NParametr", "btnParametr", "NSaveAs", "NOpen", "Ncsv", "NExcel", "NCalc", "NHelp", "NClose"})
            QVERIFY2(w.findChild<QAction*>(always)->isEnabled(), always);
        QCOMPARE(w.header().text(), QString("Прибор не подключен"));
        const Session& s = w.session();
        QCOMPARE(s.line().port, std::string("COM1"));
        QCOMPARE(s.speedText(), std::string("9600"));
        QCOMPARE(s.line().speed, 9600);
        QCOMPARE(int(s.line().dataBits), 8);
        QCOMPARE(int(s.line().protocol), 0);
        QCOMPARE(int(s.line().energyUnit), 0);
        QCOMPARE(s.line().logging, false);
        QCOMPARE(s.line().pollSeconds, 1);
        QVERIFY(!s.link.isOpen());
    }

    // show() comes first because an unshown widget never reports itself visible. Each view item
    // flips its check and its widget's visibility together. The styles act as one exclusive group
    // starting on the system gradient: each trigger leaves only that item checked and sets the
    // header's style and, for gradients, its scheme.
    void viewTogglesAndStyleMarks()
    {
        MainWindow w;
        w.show();
        auto* toolbarItem = w.findChild<QAction*>("NToolbar");
        auto* toolbar = w.findChild<QWidget*>("tlbMain");
        QVERIFY(toolbarItem->isChecked() && toolbar->isVisible());
        toolbarItem->trigger();
        QVERIFY(!toolbarItem->isChecked() && !toolbar->isVisible());
        toolbarItem->trigger();
        QVERIFY(toolbarItem->isChecked() && toolbar->isVisible());
        auto* statusItem = w.findChild<QAction*>("NStatus");
        statusItem->trigger();
        QVERIFY(!statusItem->isChecked() && !w.findChild<QWidget*>("stbMain")->isVisible());

        const QStringList styles = {"NClassic", "NWindowsXP", "NGradientSystem", "NGradientOffice", "NGradientCustom"};
        // Returns checked styles in list order, so a one-element comparison also proves every
        // other style is off.
        auto checked = [&] {
            QStringList on;
            for (const QString& s : styles)
                if (w.findChild<QAction*>(s)->isChecked())
                    on << s;
            return on;
        };
        QCOMPARE(checked(), QStringList{"NGradientSystem"});
        w.findChild<QAction*>("NClassic")->trigger();
        QCOMPARE(checked(), QStringList{"NClassic"});
        QCOMPARE(w.header().visualStyle(), HeaderPanel::VisualStyle::Classic);
        w.findChild<QAction*>("NGradientOffice")->trigger();
        QCOMPARE(checked(), QStringList{"NGradientOffice"});
        QCOMPARE(w.header().visualStyle(), HeaderPanel::VisualStyle::Gradient);
        QCOMPARE(w.header().gradientScheme(), HeaderPanel::GradientScheme::Office);
    }

    // At the least size the window allows, during a read, the status bar's
    // parts stand side by side within the bar, the product name and the
    // version whole. Idle, the bar has no progress to show.
    void leastSizeKeepsTheStatusBarReadable()
    {
        MainWindow w;
        QVERIFY(w.progress().isHidden());
        // ArchiveRunning is set directly so the progress bar is part of the layout under test.
        w.setState(AppState::ArchiveRunning);
        QVERIFY(test::showActive(w));
        QVERIFY(w.minimumWidth() >= 640 && w.minimumHeight() >= 400);
        // Resizing goes through the window system, hence the QTRY wait for the size to settle.
        w.resize(w.minimumSize());
        QTRY_COMPARE(w.size(), w.minimumSize());
        QStatusBar* bar = w.statusBar();
        QTRY_VERIFY(w.progress().isVisible() && w.progress().geometry().right() < bar->width());
        QList<QWidget*> parts;
        // Only direct, visible children count as parts, because hidden ones keep geometry that the
        // layout no longer uses.
        for (QWidget* part : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (part->isVisible())
                parts << part;
        // Sorting by x lets each part be compared with its left neighbour below.
        std::ranges::sort(parts, {}, [](const QWidget* p) { return p->x(); });
        QVERIFY(parts.size() >= 7);
        auto where = [](const QWidget* p) {
            const QRect g = p->geometry();
            return QString("%1 \"%2\" at %3..%4").arg(p->metaObject()->className(), p->property("text").toString()).arg(g.left()).arg(g.right());
        };
        // For every part, it must lie wholly inside the bar and its left edge must be beyond the
        // previous part's right edge. Every label except lblRunning must also be at least as wide
        // as its size hint.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QWidget* part = parts[i];
            QVERIFY2(bar->rect().contains(part->geometry()), qPrintable(where(part)));
            if (i > 0)
                QVERIFY2(parts[i - 1]->geometry().right() < part->x(), qPrintable(where(parts[i - 1]) + " meets " + where(part)));
            if (auto* label = qobject_cast<const QLabel*>(part); label && label->objectName() != "lblRunning")
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        // Searches all descendant labels, not only direct children, for the product name.
        const QStringList texts = [&] {
            QStringList t;
            for (const QLabel* label : bar->findChildren<QLabel*>())
                t << label->text();
            return t;
        }();
        QVERIFY(texts.contains("Visual Orvanic"));
        // Leaving the archive state hides the progress bar again.
        w.setState(AppState::NotConnected);
        QVERIFY(w.progress().isHidden());
    }

    // The table is the window's one Tab stop, and has the focus from the
    // start. Rows are chosen, not cells, so Tab does not walk unseen
    // through a row's cells.
    void theTableIsTheOnlyTabStop()
    {
        MainWindow w;
        w.table().setColumns({"Дата и время", "W1 [ГДж]", "V1 [м3]"});
        // Two rows of three columns give Tab somewhere to move if the view stepped through cells.
        for (const QString day : {"05", "06"}) {
            ResultTableModel::Row row;
            row.caption = day + ".03.2017";
            row.cells = QStringList{"1,5", "2,5"};
            w.table().appendRow(row);
        }
        QVERIFY(test::showActive(w));
        QList<QWidget*> stops;
        // Every visible widget that accepts Tab focus is gathered; the list must be exactly the
        // results view.
        for (QWidget* widget : w.findChildren<QWidget*>())
            if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus))
                stops << widget;
        QCOMPARE(stops, QList<QWidget*>{&w.results()});
        QCOMPARE(QApplication::focusWidget(), &w.results());
        // Starting at row 0, column 0, a Tab that stepped through cells would move the current
        // index to column 1. Both focus and index staying put shows that Tab does not walk the
        // row's cells.
        w.results().setCurrentIndex(w.table().index(0, 0));
        QTest::keyClick(&w.results(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &w.results());
        QCOMPARE(w.results().currentIndex(), w.table().index(0, 0));
    }

    // The banner and the table in the family of the rest of the window.
    void oneFontFamily()
    {
        // Compares with the application font's family; the first tool button on the main toolbar
        // stands for the toolbar.
        MainWindow w;
        const QString family = QApplication::font().family();
        QCOMPARE(w.header().font().family(), family);
        QCOMPARE(w.results().font().family(), family);
        QCOMPARE(w.findChild<QToolBar*>("tlbMain")->findChildren<QToolButton*>().constFirst()->font().family(), family);
    }

    // Right after connecting, the Modbus row expects two further columns with empty captions
    // beyond the six named ones.
    void connectsOverBothProtocolsAndDisconnects_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QStringList>("columns");
        const QStringList fields = {"Дата и время", "W1 [ГДж]", "V1 [м3]", "T1 [°С]", "tраб", "Статус"};
        QTest::newRow("own") << 0 << fields;
        QTest::newRow("modbus") << 1 << (fields + QStringList{"", ""});
    }

    // QN.cfg is written before the window is built because the window reads its settings when
    // constructed; the second window in settingsDialogAndFile relies on the same thing.
    void connectsOverBothProtocolsAndDisconnects()
    {
        QFETCH(int, protocol);
        QFETCH(QStringList, columns);
        test::SimProcess sim;
        m_fixture.dir().write("QN.cfg", settingsFor(sim.portPath(), protocol));
        MainWindow w;
        connectWindow(w);
        QTRY_COMPARE(w.state(), AppState::ConnectedIdle);
        QVERIFY(m_messages.empty());
        QCOMPARE(w.header().text(), QString("Подключено устройство X-A40 1 №1234"));
        QCOMPARE(w.table().columnCaptions(), columns);
        QCOMPARE(w.session().device().model, DeviceModel::mcuA40);
        // Every column appears in the field selection, with Count and FixCount equal to the column
        // count and each item flagged.
        const FieldSelection& list = w.session().window.fieldSelection;
        QCOMPARE(int(list.Count), columns.size());
        QCOMPARE(int(list.FixCount), columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            QCOMPARE(QString::fromStdString(list.FieldItem[i].NameField), columns[i]);
            QVERIFY(list.FieldItem[i].Flag);
        }
        // Once connected, every device command except Connect is enabled, along with ConfigFields
        // and MCUParam.
        QCOMPARE(enabledCommands(w),
                 (QStringList{"Disconnect", "DateTime", "CurrentData", "ScreenData", "ReadData", "ConfigFields", "MCUParam"}));

        // Disconnecting is checked immediately, without QTRY, so it takes effect within the
        // trigger.
        w.findChild<QAction*>("NDisconnect")->trigger();
        QCOMPARE(w.state(), AppState::NotConnected);
        QCOMPARE(enabledCommands(w), QStringList{"Connect"});
        QCOMPARE(w.header().text(), QString("Прибор не подключен"));
        QCOMPARE(w.session().device().model, DeviceModel::none);
        QVERIFY(!w.session().link.isOpen());
        QCOMPARE(w.table().columnCaptions(), columns);  // disconnecting keeps the table
    }

    // scenario is handed to the simulator. portMissing points the settings at a path in the
    // scratch folder that nothing serves. The checksum row differs from the others: a "Внимание"
    // caption and no line naming the attempt.
    void connectionFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("portMissing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("namesLine");  // a second line names what was tried
        QTest::newRow("port") << "" << true << "Порт либо отсутствует, либо занят другим устройством." << "Сообщение об ошибке" << true;
        QTest::newRow("silent") << "fault request=* silent\n" << false << "Устройство не отвечает." << "Сообщение об ошибке" << true;
        QTest::newRow("checksum") << "fault request=* crc\n" << false << "Ошибка CRC" << "Внимание" << false;
    }

    void connectionFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, portMissing);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(bool, namesLine);
        test::SimProcess sim({}, scenario.toStdString());
        m_fixture.dir().write("QN.cfg", settingsFor(portMissing ? m_fixture.dir().path().string() + "/ttyNone" : sim.portPath(), 0));
        MainWindow w;
        connectWindow(w);
        // Waits up to 10 s for exactly one message, since a silent device is only given up on
        // after a delay.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), std::size_t(1), 10000);
        const QString port = QString::fromStdString(w.session().line().port);
        // The expected second line is built from the port and address the session holds, so it
        // follows whatever address the connection dialog applied.
        const QString tried = QString("\nПодключение: порт %1, адрес %2, протокол Orvanic.").arg(port).arg(w.session().line().address);
        QCOMPARE(QString::fromStdString(m_messages[0].text), text + (namesLine ? tried : QString()));
        QCOMPARE(QString::fromStdString(m_messages[0].caption), caption);
        QCOMPARE(w.state(), AppState::NotConnected);
        QCOMPARE(enabledCommands(w), QStringList{"Connect"});
        QCOMPARE(w.header().text(), QString("Прибор не подключен"));
        // A failed connection leaves the table without columns, unlike a disconnect after success,
        // which keeps them.
        QCOMPARE(w.table().columnCount(), 0);
        QVERIFY(!w.session().link.isOpen());
    }

    void connectionDialog()
    {
        test::SimProcess sim;
        m_fixture.dir().write("QN.cfg", settingsFor(sim.portPath(), 0));
        MainWindow w;
        test::whenOpen<ConnectionDialog>([](ConnectionDialog& d) {
            auto* address = d.findChild<QSpinBox*>("edtAddress");
            address->findChild<QLineEdit*>()->selectAll();
            // Typing 300 makes the spin box report 255.
            QTest::keyClicks(address->findChild<QLineEdit*>(), "300");
            QCOMPARE(address->value(), 255);
            d.findChild<QComboBox*>("cmbLink")->setCurrentIndex(1);
            // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so
            // the test emits it to act as the choice.
            emit d.findChild<QComboBox*>("cmbLink")->activated(1);
            d.close();  // the close box: no connection
        });
        w.findChild<QAction*>("NConnect")->trigger();
        // Although the dialog was closed without OK, the address and line choice are kept in the
        // session while the state stays NotConnected.
        QCOMPARE(int(w.session().line().address), 255);
        QCOMPARE(int(w.session().window.lineChoice), 1);
        QCOMPARE(w.state(), AppState::NotConnected);

        // It opens with the values in use; clearing the address keeps it.
        test::whenOpen<ConnectionDialog>([](ConnectionDialog& d) {
            // Line choice 1 shows as RS-485.
            QCOMPARE(d.findChild<QComboBox*>("cmbLink")->currentText(), QString("RS-485"));
            auto* edit = d.findChild<QSpinBox*>("edtAddress")->findChild<QLineEdit*>();
            QCOMPARE(edit->text(), QString("255"));
            edit->selectAll();
            // The text is deleted and the dialog closed; the address read afterwards is still 255.
            QTest::keyClick(edit, Qt::Key_Delete);
            d.close();
        });
        w.findChild<QAction*>("NConnect")->trigger();
        QCOMPARE(int(w.session().line().address), 255);
    }

    void settingsDialogAndFile()
    {
        MainWindow w;
        // The port list is replaced so the combo offers COM3 and COM7, with COM7 selected through
        // usePort.
        w.PortNames() = {"COM3", "COM7"};
        test::usePort(w.session(), "COM7");
        test::whenOpen<SettingsDialog>([](SettingsDialog& d) {
            auto* port = d.findChild<QComboBox*>("cmbPort");
            QCOMPARE(port->currentText(), QString("COM7"));
            port->setCurrentIndex(0);
            d.findChild<QComboBox*>("cmbSpeed")->setCurrentText("1200");
            d.findChild<QComboBox*>("cmbBits")->setCurrentText("7");
            d.findChild<QSpinBox*>("sedInterval")->setValue(30);
            d.findChild<QAbstractButton*>("rbModbus")->click();
            d.findChild<QAbstractButton*>("chkLog")->click();
            d.findChild<QComboBox*>("cmbEnergy")->setCurrentIndex(1);
            d.findChild<QPushButton*>("btnOk")->click();
        });
        w.findChild<QAction*>("btnParametr")->trigger();
        // Only the energy-unit change produces a message: one warning asking for the data to be
        // reloaded.
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0], UserMessage::warning("Было изменение единиц измерения энергии. Перезагрузите данные.", "Внимание"));
        QCOMPARE(w.session().line().speed, 1200);
        QCOMPARE(w.session().line().pollSeconds, 30);
        // Closing writes QN.cfg. The expected text has CRLF line ends, semicolon terminators and
        // no poll-interval key, which is why the next window polls every 1 s again.
        w.close();
        QCOMPARE(QString::fromStdString(test::readFile("QN.cfg")),
                 QString("[Application]\r\nCommunication=COM3;\r\nBitrate=1200;\r\nBits=7;\r\nProtocol=1;\r\nEnergy=1;\r\nLog=1;\r\n"));

        // Applying without touching the energy unit says nothing; the poll
        // interval starts at 1 again.
        MainWindow again;
        QCOMPARE(again.session().line().pollSeconds, 1);
        QCOMPARE(again.session().line().port, std::string("COM3"));
        test::whenOpen<SettingsDialog>([](SettingsDialog& d) { d.findChild<QPushButton*>("btnOk")->click(); });
        again.findChild<QAction*>("NParametr")->trigger();
        // m_messages still holds the warning from the first window, so a count of 1 means OK added
        // nothing.
        QCOMPARE(m_messages.size(), std::size_t(1));
    }

    // A network address is typed into "Порт": a name that fits no form is
    // refused and changes nothing; a good one is applied as typed, written to
    // QN.cfg as it is, and offered again next time with the other addresses.
    void settingsTakeATypedNetworkAddress()
    {
        MainWindow w;
        w.PortNames() = {"COM3"};
        test::usePort(w.session(), "COM3");
        w.session().window.dataFolder = m_fixture.dir().path().string() + "/";
        bool stayedOpen = false;
        bool fieldFocused = false;
        test::whenOpen<SettingsDialog>([&](SettingsDialog& d) {
            auto* port = d.findChild<QComboBox*>("cmbPort");
            port->lineEdit()->clear();
            QTest::keyClicks(port->lineEdit(), "tcp://192.168.1.50");
            d.findChild<QPushButton*>("btnOk")->click();
            // Read while the handler still runs: after a refused name the dialog is still visible
            // with focus on the port combo.
            stayedOpen = d.isVisible();
            fieldFocused = d.focusWidget() == port;
            port->lineEdit()->clear();
            QTest::keyClicks(port->lineEdit(), "tcp://192.168.1.50:4001");
            // Return accepts the corrected address, as the port checked after the dialog shows.
            QTest::keyClick(port->lineEdit(), Qt::Key_Return);
        });
        w.findChild<QAction*>("btnParametr")->trigger();
        QVERIFY(stayedOpen);
        QVERIFY(fieldFocused);
        // messageTexts joins each text and caption with " / ".
        QCOMPARE(m_fixture.messageTexts(),
                 QStringList{"Неверное имя порта «tcp://192.168.1.50». Укажите последовательный порт (COM1, "
                             "/dev/ttyUSB0) или сетевой адрес: tcp://узел:порт, rfc2217://узел:порт, "
                             "modbus-tcp://узел:порт. / Внимание"});
        QCOMPARE(w.session().line().port, std::string("tcp://192.168.1.50:4001"));

        // Opened again on a port that is in neither list: it is shown, and
        // offered between the serial ports and the addresses used before.
        test::usePort(w.session(), "rfc2217://[fe80::1]:4002");
        QStringList offered;
        QString shown;
        test::whenOpen<SettingsDialog>([&](SettingsDialog& d) {
            auto* port = d.findChild<QComboBox*>("cmbPort");
            for (int i = 0; i < port->count(); ++i)
                offered << port->itemText(i);
            shown = port->currentText();
            // Chooses the earlier address by its position in the offered list.
            port->setCurrentIndex(static_cast<int>(offered.indexOf("tcp://192.168.1.50:4001")));
            d.findChild<QPushButton*>("btnOk")->click();
        });
        w.findChild<QAction*>("btnParametr")->trigger();
        QCOMPARE(shown, QString("rfc2217://[fe80::1]:4002"));
        // The offered order is the serial ports, then the current port, then addresses used
        // before.
        QCOMPARE(offered, (QStringList{"COM3", "rfc2217://[fe80::1]:4002", "tcp://192.168.1.50:4001"}));
        w.close();
        // The file holds the chosen address exactly as settingsFor formats it with protocol 0.
        QCOMPARE(test::readFile("QN.cfg"), settingsFor("tcp://192.168.1.50:4001", 0));
    }

    // Values the program knows no setting for are read as the defaults, and
    // the dialog shows those.
    void settingsOutOfRangeShowTheDefaults()
    {
        // Bits 9, protocol 2 and energy 2 have no matching setting, so each is read as its
        // default.
        m_fixture.dir().write("QN.cfg", "[Application]\r\nBits=9;\r\nProtocol=2;\r\nEnergy=2;\r\n");
        MainWindow w;
        QCOMPARE(int(w.session().line().dataBits), 8);
        QStringList shown;
        test::whenOpen<SettingsDialog>([&shown](SettingsDialog& d) {
            shown << d.findChild<QComboBox*>("cmbBits")->currentText() << d.findChild<QComboBox*>("cmbEnergy")->currentText();
            if (d.findChild<QAbstractButton*>("rbOwn")->isChecked())
                shown << "own";
            // Rejecting leaves the session unchanged, so the protocol and energy checks below see
            // the defaults that were read.
            d.reject();
        });
        w.findChild<QAction*>("btnParametr")->trigger();
        QCOMPARE(shown, (QStringList{"8", "ГДж", "own"}));
        QCOMPARE(int(w.session().line().protocol), 0);
        QCOMPARE(int(w.session().line().energyUnit), 0);
    }

    // Closing while connected closes the link, clears the device model and writes QN.cfg with the
    // same content it started from.
    void exitWhileConnectedClosesThePortAndWritesSettings()
    {
        test::SimProcess sim;
        m_fixture.dir().write("QN.cfg", settingsFor(sim.portPath(), 1));
        MainWindow w;
        connectWindow(w);
        QTRY_COMPARE(w.state(), AppState::ConnectedIdle);
        w.close();
        QVERIFY(!w.session().link.isOpen());
        QCOMPARE(w.session().device().model, DeviceModel::none);
        QCOMPARE(test::readFile("QN.cfg"), settingsFor(sim.portPath(), 1));
    }

    // Two ways the write at exit can fail: a folder without write permission and a file system
    // with no space.
    void settingsThatCannotBeWrittenAreReportedAtExit_data()
    {
        QTest::addColumn<test::ScratchPlace::Kind>("kind");
        QTest::newRow("read-only folder") << test::ScratchPlace::Kind::ReadOnly;
        QTest::newRow("full file system") << test::ScratchPlace::Kind::Full;
    }

    void settingsThatCannotBeWrittenAreReportedAtExit()
    {
        QFETCH(test::ScratchPlace::Kind, kind);
        const std::string earlier = settingsFor("COM3", 0);
        const test::ScratchPlace place(kind, "QN.cfg", earlier);
        // Skips where the scratch place cannot be set up on this system, giving its reason.
        if (!place.ready())
            QSKIP(place.whyNot().c_str());
        const QString fixtureDir = QDir::currentPath();
        // Moves the current directory so the window reads and writes QN.cfg in the failing place.
        // The guard restores it even when a QVERIFY returns early.
        QDir::setCurrent(QString::fromStdString(place.path().string()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(fixtureDir); });

        MainWindow w;
        w.show();
        // A changed port gives the window something new to write.
        test::usePort(w.session(), "COM9");
        // The window still closes after the failed write. Exactly one error names the full path,
        // the earlier content survives, and nothing but QN.cfg is left in the folder.
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        const std::string file = (place.path() / "QN.cfg").string();
        QCOMPARE(m_messages, (std::vector<UserMessage>{UserMessage::error("Не удалось записать файл " + file + ".", "Ошибка")}));
        QCOMPARE(test::readFile(file), earlier);
        QCOMPARE(place.names(), std::vector<std::string>{"QN.cfg"});
    }

    void exitDuringConnectionDoesNotWaitForTheDevice()
    {
        // A silent device keeps the window in Connecting long enough to close it mid-attempt.
        test::SimProcess sim({}, "fault request=* silent\n");
        m_fixture.dir().write("QN.cfg", settingsFor(sim.portPath(), 0));
        MainWindow w;
        w.show();
        connectWindow(w);
        QTRY_COMPARE(w.state(), AppState::Connecting);
        QElapsedTimer timer;
        timer.start();
        w.close();
        // Waiting out the silent device would take 4 s.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 2500);
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
        // Closing mid-connection shows no message, leaves the link closed and still leaves a
        // QN.cfg behind.
        QVERIFY(m_messages.empty());
        QVERIFY(!w.session().link.isOpen());
        QVERIFY(QFile::exists("QN.cfg"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
