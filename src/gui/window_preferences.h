#pragma once

#include <QString>
#include <QVariant>

namespace orvanic::gui {

// The window's own remembered choices (view options, the archive dialog's
// last request). They live in a file of their own in the user's settings
// folder, as the line settings file has a fixed set of lines that other
// tools read.
QVariant preference(const QString& key, const QVariant& fallback = {});
void setPreference(const QString& key, const QVariant& value);

// Where the choices are kept: a folder of the caller's, for tests and for
// running several copies side by side; an empty path goes back to the
// user's settings folder.
void usePreferencesFolder(const QString& folder);

}  // namespace orvanic::gui
