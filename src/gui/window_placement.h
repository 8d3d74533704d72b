#pragma once

class QString;
class QWidget;

namespace orvanic::gui {

// Puts a window of its own (chart, exchange monitor, bus scan) where it
// leaves the main window's menu and tool bar in sight: beside the main
// window when the screen has room, if need be with the main window moved to
// the screen's edge and the window made narrower; else below the main
// window's tool bar. Call before the first show. Narrower than `leastWidth`
// the window would be of little use beside, and goes over the table instead.
void placeBeside(QWidget& window, QWidget& mainWindow, int leastWidth = 360);

// How wide a window must be for its title to be read whole under a common
// window manager: the bold title beside the icon and three buttons.
int titleBarWidth(const QString& title);

// Makes a dialog at least as wide as its title needs under a common window
// manager, so the title is read whole. Call once the title and the layout
// are set; a fixed-size dialog stays fixed, only wider.
void keepTitleReadable(QWidget& dialog);

// Gives a window of its own (chart, exchange monitor, help) the main
// window's command keys, so that F5 or Ctrl+M work while it is the active
// window. The window's own keys win: a command whose key the window uses
// already is left out there, as two holders of one key would fire neither.
// Only commands shown in a menu or on the tool bar are given. Call once
// the window's own keys are set.
void shareCommandKeys(QWidget& window, const QWidget& mainWindow);

}  // namespace orvanic::gui
