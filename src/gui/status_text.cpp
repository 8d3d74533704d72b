/*
 * Walks up a widget's parents to the first QMainWindow and shows or clears text in its status bar;
 * with no such window, nothing happens.
 */
#include "gui/status_text.h"

#include <QMainWindow>
#include <QStatusBar>

namespace orvanic::gui {

void tellInStatusBar(const QWidget* from, const QString& text, int shownMs)
{
    for (const QWidget* w = from; w; w = w->parentWidget()) {
        if (const auto* window = qobject_cast<const QMainWindow*>(w)) {
            if (text.isEmpty())
                window->statusBar()->clearMessage();
            else
                window->statusBar()->showMessage(text, shownMs);
            return;
        }
    }
}

}  // namespace orvanic::gui
