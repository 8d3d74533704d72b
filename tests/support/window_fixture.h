#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "gui/message_box.h"
#include "link/user_message.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvanic::gui {
class MainWindow;
}

namespace orvanic::test {

// What every window test needs: a folder of its own as the current
// directory (for QN.cfg and QN.log), message boxes caught as values, and a
// window connected to a simulated device.
class WindowFixture {
public:
    void setUp();
    void tearDown();

    TempDir& dir() { return *m_dir; }
    std::vector<UserMessage>& messages() { return m_messages; }
    // The messages caught so far as "text / caption", for comparing lists.
    QStringList messageTexts() const;
    // "Сохранить изменения?" is answered with `saveAnswer` (at first
    // "Не сохранять", as before the question was asked) and kept here.
    std::vector<gui::SaveQuestion>& saveQuestions() { return m_saveQuestions; }
    gui::SaveAnswer saveAnswer = gui::SaveAnswer::Discard;

    // QN.cfg pointing at the device, so the next window uses it.
    void writeSettings(const std::string& port, int protocol);
    // A window connected over "Подключить" and "Применить"; null when the
    // connection did not come within the time-out.
    std::unique_ptr<gui::MainWindow> connectedWindow(const SimProcess& sim, int protocol);
    // "Подключить" and "Применить" in a window that exists, to the port
    // given; true once connected, false when the connection failed.
    static bool connectTo(gui::MainWindow& window, const std::string& port);
    // After a fault: "Отключить", then a connection to a fresh simulated
    // device and one current-data row from it. Empty when all of that
    // worked, else what did not.
    static QString usableAgain(gui::MainWindow& window);

private:
    std::unique_ptr<TempDir> m_dir;
    QString m_oldDir;
    std::vector<UserMessage> m_messages;
    std::vector<gui::SaveQuestion> m_saveQuestions;
};

}  // namespace orvanic::test
