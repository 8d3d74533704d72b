/*
 * Per-test setup for window tests. setUp() moves the process into a fresh temporary folder and
 * routes preferences, message boxes and save questions into the fixture; tearDown() undoes these
 * and restores the old folder before deleting the new one. The connect helpers register the
 * connection dialog's OK click with whenOpen before triggering the action that opens it, then poll
 * the window state with time-outs.
 */
#include "support/window_fixture.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "gui/message_box.h"
#include "gui/window_preferences.h"
#include "link/gui/connection_dialog.h"
#include "session/settings.h"
#include "support/gui/session_setup.h"
#include "support/modal_dialog.h"

namespace orvanic::test {

void WindowFixture::setUp()
{
    m_dir = std::make_unique<TempDir>();
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(m_dir->path().string()));
    m_messages.clear();
    // Remembered choices stay within the test.
    gui::usePreferencesFolder(QString::fromStdString(m_dir->path().string()));
    gui::setMessageSink([this](const UserMessage& m) { m_messages.push_back(m); });
    m_saveQuestions.clear();
    // Reset on each setUp, so an answer set by one test does not carry into the next.
    saveAnswer = gui::SaveAnswer::Discard;
    gui::setSaveAnswerer([this](const gui::SaveQuestion& q) {
        m_saveQuestions.push_back(q);
        return saveAnswer;
    });
}

void WindowFixture::tearDown()
{
    // The hooks capture `this`, so they are cleared before the fixture's folder and state go away.
    gui::setMessageSink({});
    gui::setSaveAnswerer({});
    gui::usePreferencesFolder({});
    QDir::setCurrent(m_oldDir);
    m_dir.reset();
}

QStringList WindowFixture::messageTexts() const
{
    QStringList out;
    for (const UserMessage& m : m_messages)
        out << QString::fromStdString(m.text) + " / " + QString::fromStdString(m.caption);
    return out;
}

void WindowFixture::writeSettings(const std::string& port, int protocol)
{
    // Only port and protocol vary; the other settings fields are fixed, and the protocol is cut to
    // 8 bits.
    m_dir->write("QN.cfg", formatSettings(Settings{port, "9600", 8, static_cast<std::uint8_t>(protocol), 0, false}));
}

std::unique_ptr<gui::MainWindow> WindowFixture::connectedWindow(const SimProcess& sim, int protocol)
{
    writeSettings(sim.portPath(), protocol);
    auto w = std::make_unique<gui::MainWindow>();
    whenOpen<gui::ConnectionDialog>([](gui::ConnectionDialog& d) { d.findChild<QPushButton*>("btnOk")->click(); });
    w->findChild<QAction*>("btnConnect")->trigger();
    // On time-out the returned null leaves the window to be destroyed here.
    if (!QTest::qWaitFor([&] { return w->state() == AppState::ConnectedIdle; }, 5000))
        return nullptr;
    return w;
}

bool WindowFixture::connectTo(gui::MainWindow& window, const std::string& port)
{
    test::usePort(window.session(), port);
    // After "Отключить" the command returns once the last worker has ended.
    if (!QTest::qWaitFor([&] { return window.findChild<QAction*>("btnConnect")->isEnabled(); }, 5000))
        return false;
    whenOpen<gui::ConnectionDialog>([](gui::ConnectionDialog& d) { d.findChild<QPushButton*>("btnOk")->click(); });
    window.findChild<QAction*>("btnConnect")->trigger();
    // Waiting only until the state leaves Connecting ends a failed attempt early instead of
    // waiting out the full 6 s.
    return QTest::qWaitFor([&] { return window.state() != AppState::Connecting; }, 6000)
        && window.state() == AppState::ConnectedIdle;
}

QString WindowFixture::usableAgain(gui::MainWindow& window)
{
    window.findChild<QAction*>("btnDisconnect")->trigger();
    if (window.state() != AppState::NotConnected)
        return "\"Отключить\" left the window connected";
    const SimProcess fresh;
    if (!connectTo(window, fresh.portPath()))
        return "no connection to a fresh device";
    window.findChild<QAction*>("btnCurrentData")->trigger();
    // Current data is a toggle: the second trigger stops the poll whether or not the row came, and
    // the row is checked only after the device is idle again.
    const bool shown = QTest::qWaitFor([&] { return window.table().rowCount() == 1; }, 3000);
    window.findChild<QAction*>("btnCurrentData")->trigger();
    if (!QTest::qWaitFor([&] { return window.state() == AppState::ConnectedIdle; }, 2000))
        return "the poll of the fresh device did not stop";
    if (!shown || window.table().rows()[0].cells.value(0) != "100")
        return "the fresh device's first row did not come";
    window.findChild<QAction*>("btnDisconnect")->trigger();
    return {};
}

}  // namespace orvanic::test
