#include "gui/window_placement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace orvanic::gui {
namespace {

// What a window manager adds around a window: its title bar above, and a
// thin border at the sides.
constexpr int kTitleBarHeight = 30;
constexpr int kBorder = 4;
// The icon and the three buttons of a title bar, with their spacing.
constexpr int kTitleBarButtons = 110;

}  // namespace

void placeBeside(QWidget& window, const QWidget& mainWindow)
{
    const QScreen* screen = mainWindow.screen() ? mainWindow.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect main = mainWindow.frameGeometry();
    const QSize size = window.size() + QSize(2 * kBorder, kTitleBarHeight + kBorder);
    const int top = std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() - size.height()));
    if (main.right() + size.width() <= room.right()) {
        window.move(main.right() + 1, top);
        return;
    }
    if (main.left() - size.width() >= room.left()) {
        window.move(main.left() - size.width(), top);
        return;
    }
    // No room at either side: over the main window's table, below its
    // menu and tool bar, made short enough to end on the screen.
    int below = main.top() + kTitleBarHeight;
    if (const auto* frame = qobject_cast<const QMainWindow*>(&mainWindow); frame && frame->centralWidget())
        below = frame->centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    const int x = std::clamp(main.right() - size.width(), room.left(), std::max(room.left(), room.right() - size.width()));
    const int height = std::min(window.height(), room.bottom() - below - kTitleBarHeight - kBorder);
    if (height >= window.minimumHeight())
        window.resize(window.width(), height);
    window.move(x, below);
}

void keepTitleReadable(QWidget& dialog)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + kTitleBarButtons;
    if (QLayout* layout = dialog.layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize) {
        // A fixed-size layout sets the width from its contents each time;
        // it is asked for the width instead.
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        layout->activate();
        const QSize hint = dialog.sizeHint().expandedTo(dialog.minimumSizeHint());
        dialog.setFixedSize(std::max(hint.width(), needed), hint.height());
        return;
    }
    if (dialog.minimumWidth() < needed)
        dialog.setMinimumWidth(needed);
    if (dialog.maximumWidth() < needed)
        dialog.setMaximumWidth(needed);
    if (dialog.width() < needed)
        dialog.resize(needed, dialog.height());
}

}  // namespace orvanic::gui
