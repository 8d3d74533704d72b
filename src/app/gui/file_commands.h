#pragma once

#include "files/data_file.h"

namespace orvanic::gui {

enum class SpreadsheetKind;
class MainWindow;

// The table and the files: "Сохранить как", "Открыть" and the exports.
class FileCommands {
public:
    explicit FileCommands(MainWindow& window) : m_window(window) {}

    // True once the table is in the file chosen.
    bool NSaveAsClick();
    void NOpenClick();
    void NcsvClick();
    void NExcelClick();
    void NCalcClick();

private:
    void exportSheet(SpreadsheetKind kind);
    // The status bar says what was written where.
    void tellWritten(const std::filesystem::path& file);
    // Puts an opened data file into the table, the header and the session.
    void showOpenedFile(OpenedDataFile opened);

    MainWindow& m_window;
};

}  // namespace orvanic::gui
