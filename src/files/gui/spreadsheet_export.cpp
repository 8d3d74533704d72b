#include "files/gui/spreadsheet_export.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "files/export_name.h"
#include "files/ods_document.h"
#include "files/xlsx_workbook.h"
#include "gui/file_dialogs.h"
#include "gui/message_box.h"
#include "gui/status_text.h"

namespace orvanic::gui {
namespace {

constexpr std::string_view kFailureCaption = "Ошибка передачи данных";
constexpr char kInstallHint[] = "Установите LibreOffice Calc: sudo apt-get install libreoffice-calc";

// LibreOffice under its usual names; it opens both kinds of file.
QString spreadsheetApplication()
{
    for (const char* name : {"soffice", "libreoffice", "localc"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// What this run has handed over. The application has read each file long
// before the program quits, so the folders go then.
std::vector<QString>& exportFolders()
{
    static std::vector<QString> folders;
    return folders;
}

void keepUntilQuit(const QString& folder)
{
    // What a crash leaves is for a later run's sweep.
    static const QMetaObject::Connection quitting = QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        for (const QString& path : exportFolders())
            QDir(path).removeRecursively();
        exportFolders().clear();
    });
    exportFolders().push_back(folder);
}

// Once a run, before its first export: what earlier runs left (a crash, a
// session killed at logout) is removed when a day old, long after any
// application could still be reading it.
void sweepOnce()
{
    static bool swept = false;
    if (swept)
        return;
    swept = true;
    removeStaleExportFolders(QDir::tempPath(), QDateTime::currentDateTime().addDays(-1));
}

std::optional<UserMessage> writeSheet(SpreadsheetKind kind, const std::filesystem::path& file, const SheetLayout& layout)
{
    return kind == SpreadsheetKind::Excel ? writeXlsxWorkbook(file, layout) : writeOdsDocument(file, layout);
}

// Without a spreadsheet application the operator still gets the file: it
// is written where the operator chooses, and the status bar says where.
void saveSheetWithoutApplication(QWidget* parent, SpreadsheetKind kind, const SheetSource& source)
{
    const bool excel = kind == SpreadsheetKind::Excel;
    const QString chosen = chooseFile(parent, excel ? FileDialogKind::SaveXlsxFile : FileDialogKind::SaveOdsFile);
    if (chosen.isEmpty()) {
        tellInStatusBar(parent, "Экспорт не сохранён: файл не выбран. Таблица на экране не изменилась.");
        return;
    }
    const auto name = exportFileName(chosen.toStdString(), excel ? ".xlsx" : ".ods");
    if (const auto* refused = std::get_if<UserMessage>(&name)) {
        showMessage(parent, *refused);
        return;
    }
    const std::filesystem::path& file = std::get<std::filesystem::path>(name);
    std::optional<UserMessage> failed;
    {
        const WaitCursor wait;
        failed = writeSheet(kind, file, sheetLayout(source));
    }
    if (failed) {
        showMessage(parent, *failed);
        return;
    }
    tellInStatusBar(parent, QString("Записан файл %1. Программа для таблиц не найдена, поэтому он не открыт. %2.")
                                .arg(QString::fromStdString(file.string()), QString::fromUtf8(kInstallHint)));
}

}  // namespace

void exportSpreadsheet(QWidget* parent, SpreadsheetKind kind, const SheetSource& source)
{
    const QString application = spreadsheetApplication();
    if (application.isEmpty()) {
        saveSheetWithoutApplication(parent, kind, source);
        return;
    }
    sweepOnce();
    std::optional<UserMessage> failed;
    {
        const WaitCursor wait;
        // The folder outlives this call: the application reads the file
        // after we have handed it over.
        QTemporaryDir folder(QDir::temp().filePath(QLatin1String(kExportFolderPrefix) + QStringLiteral("XXXXXX")));
        folder.setAutoRemove(false);
        const QString file =
            folder.filePath(kind == SpreadsheetKind::Excel ? QStringLiteral("orvanic.xlsx") : QStringLiteral("orvanic.ods"));
        if (!folder.isValid())
            failed = UserMessage::error("Не удалось создать временную папку для экспорта.", kFailureCaption);
        else
            failed = writeSheet(kind, file.toStdString(), sheetLayout(source));
        // "-n" opens the file as a new, untitled document.
        if (!failed && !QProcess::startDetached(application, {QStringLiteral("--calc"), QStringLiteral("-n"), file}))
            failed = UserMessage::error("Не удалось запустить " + application.toStdString() + ".", kFailureCaption);
        if (failed && folder.isValid())
            folder.remove();
        else if (!failed)
            keepUntilQuit(folder.path());
    }
    if (failed)
        showMessage(parent, *failed);
}

void removeStaleExportFolders(const QString& parent, const QDateTime& changedBefore)
{
    const QDir dir(parent);
    const auto folders = dir.entryInfoList({QLatin1String(kExportFolderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        // A link is not followed: removing it would be removing someone else's.
        if (!folder.isSymLink() && folder.lastModified() < changedBefore)
            QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

}  // namespace orvanic::gui
