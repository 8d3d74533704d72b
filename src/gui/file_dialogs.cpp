/*
 * Opens the program's file dialogs by kind, or returns the answer of a set source without opening
 * any dialog. The source lives in a function-local static, and an empty function means the real
 * dialogs are used.
 */
#include "gui/file_dialogs.h"

#include <QFileDialog>

namespace orvanic::gui {
namespace {

const QString kDataFileFilter = "Visual Orvanic (*.dat)";

std::function<QString(FileDialogKind)>& source()
{
    static std::function<QString(FileDialogKind)> s;
    return s;
}

}  // namespace

QString chooseFile(QWidget* parent, FileDialogKind kind)
{
    if (source())
        return source()(kind);
    switch (kind) {
    case FileDialogKind::SaveDataFile:
        // DontConfirmOverwrite makes Qt ask nothing before a chosen file is replaced; every save
        // kind here passes it.
        return QFileDialog::getSaveFileName(parent, "Сохранить как", QString(), kDataFileFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    case FileDialogKind::OpenDataFile:
        return QFileDialog::getOpenFileName(parent, "Открыть", QString(), kDataFileFilter);
    case FileDialogKind::SaveCsvFile:
        return QFileDialog::getSaveFileName(parent, "Экспорт", QString(), "CSV (*.csv)", nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    case FileDialogKind::SaveXlsxFile:
        return QFileDialog::getSaveFileName(parent, "Сохранить экспорт (LibreOffice не установлен)", QString(), "Excel (*.xlsx)", nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    case FileDialogKind::SaveOdsFile:
        return QFileDialog::getSaveFileName(parent, "Сохранить экспорт (LibreOffice не установлен)", QString(), "Calc (*.ods)", nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    case FileDialogKind::SavePicture:
        return QFileDialog::getSaveFileName(parent, "Сохранить рисунок", QString(), "PNG (*.png)", nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    case FileDialogKind::OpenCatalogue:
        // Two filters are separated by ";;": catalogues are offered first, and any file is the
        // second choice.
        return QFileDialog::getOpenFileName(parent, "Каталог параметров", QString(),
                                            "Каталоги параметров (*.csv);;Все файлы (*)");
    }
    // Reached only for a value outside the enumerators; the empty name reads as a cancel.
    return {};
}

void setFileNameSource(std::function<QString(FileDialogKind)> s)
{
    source() = std::move(s);
}

}  // namespace orvanic::gui
