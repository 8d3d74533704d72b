/*
 * Carries out the table's file commands: saving the data file, opening one back, and exporting to
 * CSV or a spreadsheet. Each takes the columns, device name and field choice from the session and
 * from the main window's table snapshot. Saving and opening also set the window's file name and
 * mark the table saved, so the unsaved-table guard stops asking.
 */
#include "app/gui/file_commands.h"

#include <new>

#include "acquire/gui/regional_format.h"
#include "app/gui/main_window.h"
#include "app/gui/unsaved_table.h"
#include "files/csv_export.h"
#include "files/export_name.h"
#include "files/gui/spreadsheet_export.h"
#include "gui/file_dialogs.h"
#include "gui/message_box.h"
#include "gui/status_text.h"

namespace orvanic::gui {

bool FileCommands::NSaveAsClick()
{
    const QString chosen = chooseFile(&m_window, FileDialogKind::SaveDataFile);
    if (chosen.isEmpty())
        return false;
    // dataFileName returns either the path to write or a message that refuses the chosen name; the
    // variant is checked before the path is taken.
    const auto name = dataFileName(chosen.toStdString());
    if (const auto* refused = std::get_if<UserMessage>(&name)) {
        showMessage(&m_window, *refused);
        return false;
    }
    const Session& session = m_window.session();
    // The file names the archive kind the table shows, which is the window's.
    DeviceLayout described = session.device().layout;
    described.TypeReport = session.window.reportType;
    const SaveContext context{described, session.window.fieldSelection.Count, session.line().energyUnit,
                              decimalSeparator().toStdString()};
    const std::filesystem::path& file = std::get<std::filesystem::path>(name);
    // saveDataFile returns a message only on failure; the table then stays marked unsaved, and
    // false goes back to the caller.
    if (const auto failed = saveDataFile(file, m_window.results().snapshot(), context)) {
        showMessage(&m_window, *failed);
        return false;
    }
    tellWritten(file);
    m_window.showFileName(QString::fromStdString(file.string()));
    m_window.unsavedTable().markSaved();
    return true;
}

void FileCommands::tellWritten(const std::filesystem::path& file)
{
    tellInStatusBar(&m_window, QString("Записан файл %1 (строк: %2).")
                                   .arg(QString::fromStdString(file.string()))
                                   .arg(m_window.table().rowCount()));
}

void FileCommands::NcsvClick()
{
    const QString chosen = chooseFile(&m_window, FileDialogKind::SaveCsvFile);
    // An empty table writes nothing and gives no message; the chosen name is simply dropped.
    if (chosen.isEmpty() || m_window.table().rowCount() == 0)
        return;
    const auto name = exportFileName(chosen.toStdString(), ".csv");
    if (const auto* refused = std::get_if<UserMessage>(&name)) {
        showMessage(&m_window, *refused);
        return;
    }
    const Session& session = m_window.session();
    // The whole CSV text is built in memory, which can run out on a large table; that ends here
    // with a message instead of reaching the event loop.
    try {
        const std::string csv = formatCsv(m_window.results().snapshot(), session.window.fieldSelection,
                                          session.device().layout.DeviceName, session.device().layout.DeviceNumber);
        if (const auto failed = writeCsvFile(std::get<std::filesystem::path>(name), csv))
            showMessage(&m_window, *failed);
        else
            tellWritten(std::get<std::filesystem::path>(name));
    } catch (const std::bad_alloc&) {
        showMessage(&m_window, UserMessage::error("Недостаточно памяти, чтобы записать файл "
                                                      + std::get<std::filesystem::path>(name).string()
                                                      + ". Закройте другие программы и повторите.",
                                                  caption::kFileError));
    }
}

void FileCommands::NExcelClick()
{
    exportSheet(SpreadsheetKind::Excel);
}

void FileCommands::NCalcClick()
{
    exportSheet(SpreadsheetKind::Calc);
}

void FileCommands::exportSheet(SpreadsheetKind kind)
{
    if (m_window.table().rowCount() == 0)
        return;
    const Session& session = m_window.session();
    const TableSnapshot table = m_window.results().snapshot();
    exportSpreadsheet(&m_window, kind,
                      SheetSource{table, session.window.fieldSelection, session.device().layout.DeviceName,
                                  session.device().layout.DeviceNumber, session.device().indexes.ModeTimeIndex,
                                  decimalSeparator().toStdString()});
}

void FileCommands::NOpenClick()
{
    // A file may not replace the table while a device is linked or a worker still runs, since both
    // feed the same table and session.
    if (m_window.session().link.isOpen() || !m_window.runner().idle()) {
        showMessage(&m_window,
                    UserMessage::warning("Подключен прибор. Перед открытием файла требуется разорвать связь.", "Предупреждение"));
        return;
    }
    if (!m_window.unsavedTable().mayDiscard())
        return;
    // Even a table that may go stays until another file has been chosen and read.
    const QString chosen = chooseFile(&m_window, FileDialogKind::OpenDataFile);
    if (chosen.isEmpty())
        return;
    bool replacing = false;
    try {
        OpenedDataFile opened = openDataFile(chosen.toStdString(), m_window.session().line().energyUnit,
                                             decimalSeparator().toStdString());
        // An empty header text means the file could not be read at all, and problem then holds the
        // reason. A readable file may still carry a problem, which is shown after the file is
        // displayed.
        if (opened.headerText.empty()) {
            showMessage(&m_window, *opened.problem);
            return;
        }
        // From here the table starts to change, so a memory failure afterwards clears it rather
        // than leaving half a file on screen.
        replacing = true;
        showOpenedFile(std::move(opened));
        m_window.showFileName(chosen);
        m_window.unsavedTable().markSaved();
    } catch (const std::bad_alloc&) {
        // A table half replaced would mislead; one never touched stays.
        if (replacing) {
            m_window.table().clearAll();
            m_window.showNotConnected();
        }
        showMessage(&m_window, UserMessage::error("Недостаточно памяти, чтобы открыть файл «" + chosen.toStdString()
                                                      + "». Закройте другие программы или выгрузите файл в CSV командой "
                                                        "orvanic-cli convert.",
                                                  caption::kFileError));
    }
}

void FileCommands::showOpenedFile(OpenedDataFile opened)
{
    Session& session = m_window.session();
    // The old rows go first, and then the file's device, report type and header replace the
    // session's. The field list is rebuilt from the file's own column titles, so the field dialog
    // works without a device.
    m_window.table().clearAll();
    session.setDevice(DeviceDescription{opened.description, opened.indexes, opened.model});
    session.window.reportType = opened.description.TypeReport;
    m_window.header().setText(QString::fromStdString(opened.headerText));
    m_window.results().showFileTable(opened);
    session.window.fieldSelection = FillFieldList(opened.table.columnTitles);
    m_window.setFieldsKnown(true);
    if (opened.problem)
        showMessage(&m_window, *opened.problem);
}

}  // namespace orvanic::gui
