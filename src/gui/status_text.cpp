#include "gui/status_text.h"

#include <QLabel>
#include <QWidget>

namespace orvanic::gui {

void tellInStatusBar(const QWidget* from, const QString& text)
{
    for (const QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* label = w->findChild<QLabel*>(kStatusTextName)) {
            label->setText(text);
            return;
        }
    }
}

}  // namespace orvanic::gui
