#pragma once

#include <QDateTime>
#include <QString>

#include "files/sheet_layout.h"

class QWidget;

namespace orvanic::gui {

enum class SpreadsheetKind {
    Excel,  // .xlsx, numbers as numbers, totals bold
    Calc,   // .ods, every cell a text
};

// Writes the table's sheet into a fresh temporary folder and opens it as a
// new document in the desktop's spreadsheet application. When no such
// application is installed, the sheet is saved where the operator chooses
// instead, and the status bar says where. Says so when a step fails; the
// cursor shows the wait and returns to normal on every path.
// The folders are removed as the program quits; the first export of a run
// first removes those a day old that earlier runs left behind.
void exportSpreadsheet(QWidget* parent, SpreadsheetKind kind, const SheetSource& source);

// The export folders' names begin with this, so only ours are ever removed.
inline constexpr char kExportFolderPrefix[] = "orvanic-export-";

// Removes the export folders in `parent` last changed before `changedBefore`.
void removeStaleExportFolders(const QString& parent, const QDateTime& changedBefore);

}  // namespace orvanic::gui
