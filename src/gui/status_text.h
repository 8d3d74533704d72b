#pragma once

class QString;
class QWidget;

namespace orvanic::gui {

// Shows `text` in the status bar of the main window `from` belongs to (a
// dialog's parents lead there): across the bar, over the progress bar and
// the lock indicators, for `shownMs` (0: until the next text). An empty
// text takes the one shown away.
void tellInStatusBar(const QWidget* from, const QString& text, int shownMs = 15000);

}  // namespace orvanic::gui
