/*
 * Keeps the window's choices in one INI file, opened afresh through QSettings on every read and
 * write, so each call sees what the last one wrote; the folder is the one given to
 * usePreferencesFolder(), or the user's config folder when that is empty.
 */
#include "gui/window_preferences.h"

#include <QSettings>
#include <QStandardPaths>

namespace orvanic::gui {
namespace {

QString& folderOverride()
{
    static QString folder;
    return folder;
}

QString preferencesFile()
{
    QString folder = folderOverride();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/orvanic";
    return folder + "/visual-orvanic.ini";
}

}  // namespace

QVariant preference(const QString& key, const QVariant& fallback)
{
    return QSettings(preferencesFile(), QSettings::IniFormat).value(key, fallback);
}

void setPreference(const QString& key, const QVariant& value)
{
    QSettings settings(preferencesFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    // Written now: the program may end without its exit path (a kill, a crash).
    settings.sync();
}

void usePreferencesFolder(const QString& folder)
{
    folderOverride() = folder;
}

}  // namespace orvanic::gui
