#pragma once

class QString;
class QWidget;

namespace orvanic::gui {

// The name of the main window's status-bar label for what just happened or
// what runs now.
inline constexpr const char* kStatusTextName = "lblStatus";

// Shows `text` in that label of the main window `from` belongs to (a
// dialog's parents lead there); it stays until the next text replaces it.
void tellInStatusBar(const QWidget* from, const QString& text);

}  // namespace orvanic::gui
