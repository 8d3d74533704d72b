#pragma once

#include <QString>
#include <functional>

namespace orvanic::gui {

class ConnectWorker;
class MainWindow;

// "Подключить МВУ", "Отключить МВУ" and the bus search: the link to one
// device opened, identified and closed again.
class ConnectionCommands {
public:
    explicit ConnectionCommands(MainWindow& window) : m_window(window) {}

    void ConnectFrm();
    void DisConnect();
    void NScanClick();

    // A command found the connected device silent: the header says so, and
    // the next device command connects again first.
    void deviceDidNotAnswer();
    // For a device command about to start: after a silence, identifies the
    // device again on the same line and true; `command` runs once that has
    // succeeded, and not at all if it failed. False when nothing was silent.
    bool reconnectFirst(std::function<void()> command);

private:
    void Connect();
    void connectFinished(const ConnectWorker& worker);
    void startConnectWorker(const QString& statusText);
    void reconnectFinished(const ConnectWorker& worker);

    MainWindow& m_window;
    bool m_cancelConnect = false;
    QString m_target;  // port, address and protocol of the attempt
    bool m_deviceSilent = false;
    std::function<void()> m_afterReconnect;  // the command that asked for the attempt
};

}  // namespace orvanic::gui
