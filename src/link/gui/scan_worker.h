#pragma once

#include <QThread>

#include "gui/session.h"
#include "session/bus_scan.h"

namespace orvanic::gui {

// Runs the bus search off the window's thread. Each device found and each
// step of progress is handed to the thread of `gui` and waited for; the
// outcome is read after `finished`.
class ScanWorker : public QThread {
    Q_OBJECT
public:
    ScanWorker(Session& session, const ScanRequest& request, QObject* gui, ScanCallbacks onGui, QObject* parent = nullptr);
    const ScanOutcome& outcome() const { return m_outcome; }

protected:
    void run() override;

private:
    Link& m_link;
    const std::string m_port;  // the session's when the search was asked for
    ScanRequest m_request;
    QObject* m_gui;
    ScanCallbacks m_onGui;
    ScanOutcome m_outcome;
};

}  // namespace orvanic::gui
