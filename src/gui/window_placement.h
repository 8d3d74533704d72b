#pragma once

class QWidget;

namespace orvanic::gui {

// Puts a window of its own (chart, exchange monitor, bus scan) where it
// leaves the main window's menu and tool bar in sight: beside the main
// window when the screen has room, else below the main window's tool bar.
// Call before the first show.
void placeBeside(QWidget& window, const QWidget& mainWindow);

// Makes a dialog at least as wide as its title needs under a common window
// manager, so the title is read whole. Call once the title and the layout
// are set; a fixed-size dialog stays fixed, only wider.
void keepTitleReadable(QWidget& dialog);

}  // namespace orvanic::gui
