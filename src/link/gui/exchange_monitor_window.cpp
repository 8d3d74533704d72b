#include "link/gui/exchange_monitor_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "link/frame_monitor.h"
#include "gui/window_placement.h"
#include "link/frame_text.h"

namespace orvanic::gui {
namespace {

constexpr int kTakeEveryMs = 100;
// Older lines leave the view, so a long session does not slow it down.
constexpr int kMaxLines = 5000;

QFont fixedFont()
{
    QFont f("Liberation Mono");
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(13);
    return f;
}

}  // namespace

ExchangeMonitorWindow::ExchangeMonitorWindow(FrameMonitor& monitor, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_monitor(monitor)
    , m_view(new QPlainTextEdit)
    , m_timer(new QTimer(this))
{
    setObjectName("frmMonitor");
    setWindowTitle("Монитор обмена");
    // The program still ends when its main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* pause = new QPushButton("&Пауза");
    pause->setObjectName("btnPause");
    pause->setCheckable(true);
    auto* clear = new QPushButton("&Очистить");
    clear->setObjectName("btnClear");
    auto* copy = new QPushButton("&Копировать");
    copy->setObjectName("btnCopy");
    connect(pause, &QPushButton::toggled, this, &ExchangeMonitorWindow::setPaused);
    connect(clear, &QPushButton::clicked, this, &ExchangeMonitorWindow::clearView);
    connect(copy, &QPushButton::clicked, this, &ExchangeMonitorWindow::copyToClipboard);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pause);
    buttons->addWidget(clear);
    buttons->addWidget(copy);
    buttons->addStretch();

    m_view->setObjectName("memFrames");
    m_view->setReadOnly(true);
    // A frame reaches 500 bytes: longer than any window is wide, so it
    // wraps, between bytes where it can.
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_view->setMaximumBlockCount(kMaxLines);
    m_view->setFont(fixedFont());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_view);
    resize(820, 420);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    if (parent) {
        placeBeside(*this, *parent->window());
        shareCommandKeys(*this, *parent->window());
    }

    m_monitor.start();
    connect(m_timer, &QTimer::timeout, this, &ExchangeMonitorWindow::showNewFrames);
    m_timer->start(kTakeEveryMs);
}

ExchangeMonitorWindow::~ExchangeMonitorWindow()
{
    m_monitor.stop();
}

void ExchangeMonitorWindow::showNewFrames()
{
    const FrameMonitor::Batch batch = m_monitor.take();
    if (batch.frames.empty() && batch.dropped == 0)
        return;
    QStringList lines;
    if (batch.dropped > 0)
        lines << QString("Пропущено кадров: %1").arg(batch.dropped);
    for (const MonitoredFrame& frame : batch.frames)
        lines << QString::fromStdString(frameLine(frame));
    m_view->appendPlainText(lines.join('\n'));
}

void ExchangeMonitorWindow::setPaused(bool paused)
{
    // Frames go on collecting in the monitor meanwhile; they show on resume.
    if (paused) {
        m_timer->stop();
        return;
    }
    showNewFrames();
    m_timer->start(kTakeEveryMs);
}

void ExchangeMonitorWindow::clearView()
{
    m_view->clear();
    m_monitor.take();  // nor do frames held back by a pause come back
}

void ExchangeMonitorWindow::copyToClipboard()
{
    QGuiApplication::clipboard()->setText(m_view->toPlainText());
}

}  // namespace orvanic::gui
