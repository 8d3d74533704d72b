#include "gui/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <set>

namespace orvanic::gui {
namespace {

// What a window manager adds around a window: its title bar above, and a
// thin border at the sides.
constexpr int kTitleBarHeight = 30;
constexpr int kBorder = 4;
// The icon and the three buttons of a title bar, with their spacing.
constexpr int kTitleBarButtons = 110;

}  // namespace

void placeBeside(QWidget& window, QWidget& mainWindow, int leastWidth)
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
    // The screen holds both side by side once the main window stands at an
    // edge, the window narrowed to the rest: a centred main window leaves
    // too little at either side, yet its table should stay in sight.
    const int spare = room.width() - main.width();
    const int least = std::max(leastWidth, window.minimumSizeHint().width()) + 2 * kBorder;
    if (spare >= least && !mainWindow.isMaximized() && !mainWindow.isFullScreen()) {
        window.resize(std::min(size.width(), spare) - 2 * kBorder, window.height());
        if (main.center().x() <= room.center().x()) {
            mainWindow.move(room.left(), main.top());
            window.move(room.left() + main.width(), top);
        } else {
            mainWindow.move(room.right() + 1 - main.width(), main.top());
            window.move(room.left(), top);
        }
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

int titleBarWidth(const QString& title)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarButtons;
}

void keepTitleReadable(QWidget& dialog)
{
    const int needed = titleBarWidth(dialog.windowTitle());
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

void shareCommandKeys(QWidget& window, const QWidget& mainWindow)
{
    std::set<QKeySequence> own;
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>())
        own.insert(shortcut->key());
    for (const QAction* action : window.findChildren<QAction*>()) {
        const QList<QKeySequence> keys = action->shortcuts();
        own.insert(keys.cbegin(), keys.cend());
    }
    for (QAction* action : mainWindow.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->shortcut().isEmpty() || own.contains(action->shortcut()))
            continue;
        const QList<QObject*> shownIn = action->associatedObjects();
        const bool shown = std::ranges::any_of(shownIn, [](const QObject* o) {
            return qobject_cast<const QMenu*>(o) || qobject_cast<const QToolBar*>(o);
        });
        if (shown)
            window.addAction(action);
    }
}

}  // namespace orvanic::gui
