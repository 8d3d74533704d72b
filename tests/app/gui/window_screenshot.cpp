// Saves pictures of the main window connected to the simulated device, and
// of its dialogs, for the README and for looking at what the operator sees.
// Run under a display, with Russian regional formats, e.g.:
//   LANG=ru_RU.UTF-8 xvfb-run -a build/tests/window_screenshot docs

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include "acquire/gui/date_time_dialog.h"
#include "app/gui/main_window.h"
#include "app/gui/settings_dialog.h"
#include "app/gui/password_dialog.h"
#include "app/gui/result_table_model.h"
#include "archive/gui/archive_dialog.h"
#include "archive/gui/parameter_window.h"
#include "files/gui/chart_window.h"
#include "gui/message_box.h"
#include "gui/worker_runner.h"
#include "link/gui/connection_dialog.h"
#include "link/gui/exchange_monitor_window.h"
#include "link/gui/scan_dialog.h"
#include "session/connect_device.h"
#include "support/gui/session_setup.h"
#include "support/modal_dialog.h"
#include "support/sim_catalogue.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using namespace orvanic;

namespace {

// The widget is rendered off-screen with grab() and saved; the ".png" in each name picks the image
// format.
void save(QWidget& widget, const QString& folder, const QString& name)
{
    widget.grab().save(folder + "/" + name);
}

// The window with a box over it, where the box stands on the screen.
void saveWithBox(QWidget& window, QWidget& box, const QString& folder, const QString& name)
{
    // A box is its own top-level window, so the window's grab does not contain it. The box's grab
    // is painted at the box's offset from the window, computed in global coordinates.
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.drawPixmap(box.mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)), box.grab());
    painter.end();
    picture.save(folder + "/" + name);
}

// The loop runs at most 200 rounds, each processing events for up to 50 ms and then sleeping 25
// ms, so it stops after roughly 5 to 15 s even if done never holds. It doesn't report a timeout.
// With a predicate that is always false it becomes a pause of all 200 rounds, which lets the
// windows settle before a picture.
void waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && !done(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The pictures are of the windows: each new read may drop the last one's table.
    gui::setSaveAnswerer([](const gui::SaveQuestion&) { return gui::SaveAnswer::Discard; });
    const QString folder = argc > 1 ? QDir(argv[1]).absolutePath() : QDir::currentPath();
    // The scenario's faults include no-data periods for hours 11 to 13 of 06.03.2017. These are
    // the three missing hours the chart later shows.
    test::SimProcess sim({"--protocol", "auto"}, "fault period=04.03.2017 times=1 crc\nfault period=08.03.2017 nodata\n"
                                                 "fault period=06.03.2017/11 nodata\nfault period=06.03.2017/12 nodata\n"
                                                 "fault period=06.03.2017/13 nodata\n");
    test::TempDir dir;
    // The configuration is written with CRLF line ends into the temporary directory. That
    // directory becomes the current one before the main window is built, and it names the
    // simulator's port.
    dir.write("QN.cfg", "[Application]\r\nCommunication=" + sim.portPath()
                            + ";\r\nBitrate=9600;\r\nBits=8;\r\nProtocol=0;\r\nEnergy=0;\r\nLog=0;\r\n");
    QDir::setCurrent(QString::fromStdString(dir.path().string()));

    gui::MainWindow window;
    window.show();
    // The timer is set before the trigger, because the trigger may not return while the dialog is
    // open.
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<gui::ConnectionDialog*>(QApplication::activeModalWidget());
        save(*dialog, folder, "connection-dialog.png");
        // The picture has already been taken; focus and click go through the "click" slot by name
        // so the dialog closes as if OK were pressed.
        dialog->findChild<QWidget*>("btnOk")->setFocus();
        QMetaObject::invokeMethod(dialog->findChild<QObject*>("btnOk"), "click");
    });
    window.findChild<QAction*>("btnConnect")->trigger();
    waitFor([&] { return window.state() == AppState::ConnectedIdle; });
    // The predicate is never true, so this is the full settle pause before the picture.
    waitFor([] { return false; });
    save(window, folder, "main-window.png");

    window.findChild<QAction*>("btnCurrentData")->trigger();
    waitFor([&] { return window.table().rowCount() == 1; });
    waitFor([] { return false; });
    save(window, folder, "current-data.png");
    // Triggering current data a second time and waiting for ConnectedIdle ends the polling before
    // the archive read.
    window.findChild<QAction*>("btnCurrentData")->trigger();
    waitFor([&] { return window.state() == AppState::ConnectedIdle; });

    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<gui::ArchiveDialog*>(QApplication::activeModalWidget());
        // Index 1 of cmbType with dates from 1 to 20 March 2017 chooses the archive shown in
        // archive-table.png.
        dialog->findChild<QComboBox*>("cmbType")->setCurrentIndex(1);
        dialog->findChild<QDateEdit*>("edtBeginDate")->setDate(QDate(2017, 3, 1));
        dialog->findChild<QDateEdit*>("edtEndDate")->setDate(QDate(2017, 3, 20));
        save(*dialog, folder, "archive-dialog.png");
        QMetaObject::invokeMethod(dialog->findChild<QObject*>("btnRead"), "click");
    });
    window.findChild<QAction*>("btnReadData")->trigger();
    waitFor([&] { return window.state() == AppState::ConnectedIdle; });
    waitFor([] { return false; });
    save(window, folder, "archive-table.png");

    // "Завершить" over the archive just read asks first; "Отмена" keeps it.
    gui::setSaveAnswerer({});
    QTimer::singleShot(300, [&] {
        QWidget* box = QApplication::activeModalWidget();
        saveWithBox(window, *box, folder, "save-question.png");
        QMetaObject::invokeMethod(box->findChild<QObject*>("btnCancel"), "click");
    });
    window.findChild<QAction*>("NClose")->trigger();
    gui::setSaveAnswerer([](const gui::SaveQuestion&) { return gui::SaveAnswer::Discard; });

    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<gui::SettingsDialog*>(QApplication::activeModalWidget());
        save(*dialog, folder, "settings-dialog.png");
        dialog->close();
    });
    window.findChild<QAction*>("btnParametr")->trigger();

    QTimer::singleShot(300, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        save(*dialog, folder, "fields-dialog.png");
        dialog->close();
    });
    window.findChild<QAction*>("NConfigFields")->trigger();

    // The dialog is shown modelessly with its text filled in. The counter returns true on the
    // eleventh call, giving ten rounds of event processing before the picture.
    gui::PasswordDialog password(window.session(), &window);
    password.show();
    password.findChild<QLineEdit*>("edtPasswd")->setText("B*X*Q*");
    int turns = 0;
    waitFor([&] { return ++turns > 10; });
    save(password, folder, "password.png");
    password.close();

    // The editor of a device of the model the simulator's example catalogue
    // describes, read by that catalogue.
    test::SimProcess simModel({}, test::kSimModelScenario);
    Session modelSession;
    test::usePort(modelSession, simModel.portPath());
    test::useProtocol(modelSession, 1);
    modelSession.window.dataFolder = dir.path().string();
    test::installSimCatalogue(dir.path());
    // The device is taken only if identification found one; otherwise the session is left without
    // a device.
    if (Identified found = identifyDevice(modelSession.link, modelSession.line()); found.device)
        takeDevice(modelSession, std::move(*found.device));
    modelSession.window.serviceAccess = true;
    gui::WorkerRunner modelRunner(modelSession.link);
    gui::ParameterWindow editor(modelSession, modelRunner, &window);
    editor.show();
    QMetaObject::invokeMethod(editor.findChild<QObject*>("btnMCURead"), "click");
    // The editor's read is finished when stgMain has 4 rows; cell (0, 1) is selected so the
    // picture shows a current cell.
    waitFor([&] { return editor.findChild<QTableWidget*>("stgMain")->rowCount() == 4; });
    editor.findChild<QTableWidget*>("stgMain")->setCurrentCell(0, 1);
    save(editor, folder, "mcu-param.png");
    editor.close();
    // The second session's port is closed before the main window reads again.
    modelSession.link.closePort();

    // The chart of four days of the hourly archive; the device has no
    // records for three hours of the second day.
    QTimer::singleShot(300, [&] {
        // Index 0 of cmbType over 5 to 8 March 2017 gives the four days of the hourly archive.
        auto* dialog = qobject_cast<gui::ArchiveDialog*>(QApplication::activeModalWidget());
        dialog->findChild<QComboBox*>("cmbType")->setCurrentIndex(0);
        dialog->findChild<QDateEdit*>("edtBeginDate")->setDate(QDate(2017, 3, 5));
        dialog->findChild<QDateEdit*>("edtEndDate")->setDate(QDate(2017, 3, 8));
        QMetaObject::invokeMethod(dialog->findChild<QObject*>("btnRead"), "click");
    });
    window.findChild<QAction*>("btnReadData")->trigger();
    waitFor([&] { return window.state() == AppState::ConnectedIdle; });
    // The simulated device's W1, V1 and T1 differ by a constant only, so on
    // axes of their own they would lie on one another: W1 alone is drawn.
    window.session().window.fieldSelection.FieldItem[2].Flag = false;
    window.session().window.fieldSelection.FieldItem[3].Flag = false;
    window.findChild<QAction*>("NChart")->trigger();
    auto* chart = window.findChild<gui::ChartWindow*>();
    turns = 0;
    waitFor([&] { return ++turns > 10; });
    auto* view = chart->findChild<QChartView*>("chvChart");
    // The first series is taken to be W1's line, since the other fields are switched off above.
    auto* w1 = static_cast<QLineSeries*>(view->chart()->series().front());
    // The middle sample is mapped from chart to scene to view coordinates, and a mouse move is
    // sent to the viewport there, so the picture shows the chart as under a hovering mouse.
    const QPointF point = view->chart()->mapToPosition(w1->at(w1->count() / 2), w1);
    QMouseEvent move(QEvent::MouseMove, view->mapFromScene(view->chart()->mapToScene(point)), QCursor::pos(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    save(*chart, folder, "chart.png");
    chart->close();

    // The exchange monitor over a new connection and a few current-data polls.
    window.findChild<QAction*>("NMonitor")->trigger();
    // The monitor is opened before disconnecting, so it records the frames of the new connection.
    auto* monitor = window.findChild<gui::ExchangeMonitorWindow*>();
    window.DisConnect();
    waitFor([&] { return window.findChild<QAction*>("btnConnect")->isEnabled(); });
    // This timer clicks OK in the connection dialog that the next trigger opens.
    QTimer::singleShot(300, [] {
        QMetaObject::invokeMethod(QApplication::activeModalWidget()->findChild<QObject*>("btnOk"), "click");
    });
    window.findChild<QAction*>("btnConnect")->trigger();
    waitFor([&] { return window.state() == AppState::ConnectedIdle; });
    window.findChild<QAction*>("btnCurrentData")->trigger();
    const auto* frames = monitor->findChild<QPlainTextEdit*>("memFrames");
    // Polling continues until memFrames holds at least 8 lines.
    waitFor([&] { return frames->blockCount() >= 8; });
    window.findChild<QAction*>("btnCurrentData")->trigger();
    waitFor([&] { return window.state() == AppState::ConnectedIdle; });
    waitFor([] { return false; });
    save(*monitor, folder, "exchange-monitor.png");
    monitor->close();

    // The clock dialog after the clock was read, then following the
    // computer's clock after "Время компьютера".
    bool clockShown = false;
    test::whenOpen<gui::ClockDialog>([&](gui::ClockDialog& dialog) {
        save(dialog, folder, "clock-dialog.png");
        QMetaObject::invokeMethod(dialog.findChild<QObject*>("btnComputerTime"), "click");
        int ticks = 0;
        waitFor([&] { return ++ticks > 20; });
        save(dialog, folder, "clock-following.png");
        dialog.close();
        clockShown = true;
    });
    window.findChild<QAction*>("NDateTime")->trigger();
    waitFor([&] { return clockShown; });
    window.DisConnect();

    // The help window at its key table.
    window.findChild<QAction*>("NHelp")->trigger();
    QWidget* help = nullptr;
    // The last top-level widget named "frmHelp" is kept; if there is none, the help picture is
    // skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        help = w->objectName() == "frmHelp" ? w : help;
    if (help) {
        auto* search = help->findChild<QLineEdit*>("edtSearch");
        search->setText("Ctrl+O");
        // Emitting returnPressed runs the search as if Enter had been pressed in edtSearch.
        emit search->returnPressed();
        waitFor([] { return false; });
        save(*help, folder, "help-window.png");
        help->close();
    }

    // The bus search, after it found a device set to address 17.
    test::SimProcess addressed({"--protocol", "modbus"}, "address 17\n");
    // The third simulator's port is added to the window's port names and set as the session's port
    // before the scan.
    window.PortNames() << QString::fromStdString(addressed.portPath());
    test::usePort(window.session(), addressed.portPath());
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<gui::ScanDialog*>(QApplication::activeModalWidget());
        // Range 10 to 20 includes address 17, so the scan finds the device.
        dialog->findChild<QSpinBox*>("edtFrom")->setValue(10);
        dialog->findChild<QSpinBox*>("edtTo")->setValue(20);
        auto* start = dialog->findChild<QPushButton*>("btnStart");
        start->click();
        // The scan is over once the start button's text goes back to "Начать".
        waitFor([&] { return start->text().remove('&') == "Начать"; });
        save(*dialog, folder, "bus-scan.png");
        dialog->reject();
    });
    // The program ends right after this trigger returns and never enters app.exec().
    window.findChild<QAction*>("NScan")->trigger();
    return 0;
}
