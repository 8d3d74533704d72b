#pragma once

#include <QString>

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

private:
    void Connect();
    void connectFinished(const ConnectWorker& worker);

    MainWindow& m_window;
    bool m_cancelConnect = false;
    QString m_target;  // port, address and protocol of the attempt
};

}  // namespace orvanic::gui
