/*
 * Finds the program's files from the folder that holds the executable: the data folder goes
 * through dataFolder, and the help page is looked for beside the program first, then in the
 * install tree's share folder.
 */
#include "app/gui/install_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "session/data_folder.h"

namespace orvanic::gui {

QString programDataFolder()
{
    const std::filesystem::path folder = dataFolder(QCoreApplication::applicationDirPath().toStdString());
    return QString::fromStdString(folder.string()) + "/";
}

QString helpPagePath()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath("qn.html");
    if (QFileInfo::exists(beside))
        return beside;
    // cleanPath folds the "..", so a program in /usr/bin gives /usr/share/visual-orvanic/qn.html.
    return QDir::cleanPath(programFolder.filePath("../share/visual-orvanic/qn.html"));
}

}  // namespace orvanic::gui
