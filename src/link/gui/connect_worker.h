#pragma once

#include <QThread>

#include "gui/session.h"
#include "session/connect_device.h"

namespace orvanic::gui {

// Runs the device identification off the window's thread, so a silent
// device never freezes the window. What it found is read after `finished`
// and taken into the session there, on the window's thread.
class ConnectWorker : public QThread {
    Q_OBJECT
public:
    explicit ConnectWorker(Session& session, QObject* parent = nullptr);
    const ConnectOutcome& outcome() const { return m_found.outcome; }
    // The description found; empty unless connected.
    const std::optional<DeviceDescription>& device() const { return m_found.device; }

protected:
    void run() override;

private:
    Link& m_link;
    const ExchangeSettings m_line;  // the session's when the connection was asked for
    Identified m_found;
};

}  // namespace orvanic::gui
