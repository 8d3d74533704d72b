#pragma once

#include <QWidget>

class QPlainTextEdit;
class QTimer;

namespace orvanic {
class FrameMonitor;
}

namespace orvanic::gui {

// "Монитор обмена": every frame of the link, live, one line each. The
// exchange only hands frames to the monitor; this window takes them in
// batches on a timer, so a fast exchange never waits for the screen.
class ExchangeMonitorWindow : public QWidget {
    Q_OBJECT
public:
    // Watches `monitor` from now until the window goes; the monitor must
    // outlive the window.
    explicit ExchangeMonitorWindow(FrameMonitor& monitor, QWidget* parent = nullptr);
    ~ExchangeMonitorWindow() override;

private:
    void showNewFrames();
    void setPaused(bool paused);
    void clearView();
    void copyToClipboard();

    FrameMonitor& m_monitor;
    QPlainTextEdit* m_view;
    QTimer* m_timer;
};

}  // namespace orvanic::gui
