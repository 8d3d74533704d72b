#include "app/gui/install_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvanic::gui {

QString programDataFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (QFileInfo(programFolder).isWritable())
        return programFolder + "/";
    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/visual-orvanic";
    QDir().mkpath(userFolder);
    return userFolder + "/";
}

QString helpPagePath()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath("qn.html");
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programFolder.filePath("../share/visual-orvanic/qn.html"));
}

}  // namespace orvanic::gui
