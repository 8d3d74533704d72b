#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "gui/session.h"
#include "session/bus_scan.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace orvanic::gui {

class ScanWorker;
class WorkerRunner;

// "Поиск устройств": asks a range of addresses on a port who they are and
// lists the devices that answer. The dialog is accepted once one of them is
// chosen; the session then holds its port, speed, address and protocol.
class ScanDialog : public QDialog {
    Q_OBJECT
public:
    // The search runs on `runner`, beside the workers of the other windows.
    // It hands its progress to the dialog until it has ended, so a dialog
    // closed during a search is deleted only then (WorkerRunner::deleteWhenEnded).
    ScanDialog(Session& session, const QStringList& portNames, WorkerRunner& runner, QWidget* parent = nullptr);

    void reject() override;

private:
    // The port and speed of a search, given back to the session afterwards
    // unless a device found is connected.
    struct LineSettings {
        std::string port;
        std::string velocity;  // the speed's text
    };
    // The session's line settings with this port and speed.
    void useLine(const LineSettings& line);

    void btnStartClick();
    void startScan();
    void stopScan();
    void scanEnded(const ScanOutcome& outcome);
    void addDevice(const FoundDevice& device);
    void showProgress(int done, int total);
    void btnConnectClick();
    void connectToChosen();
    void updateButtons();

    Session& m_session;
    WorkerRunner& m_runner;
    bool m_scanning = false;
    bool m_connectWhenEnded = false;
    LineSettings m_scanned;  // where the devices listed were found
    std::vector<FoundDevice> m_found;

    QComboBox* m_port;
    QComboBox* m_speed;
    QSpinBox* m_from;
    QSpinBox* m_to;
    QComboBox* m_protocols;
    QPushButton* m_start;
    QProgressBar* m_progress;
    QLabel* m_status;
    QTableWidget* m_devices;
    QPushButton* m_connect;
};

}  // namespace orvanic::gui
