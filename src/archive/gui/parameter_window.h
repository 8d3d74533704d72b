#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

#include "archive/catalogue_location.h"
#include "archive/parameter_changes.h"
#include "archive/parameter_table.h"
#include "archive/parameter_write.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace orvanic {
class Session;
}

namespace orvanic::gui {

class WorkerRunner;

// "Редактирование параметров МВУ": four pages of parameters, each a grid of
// name and value that the operator edits in place. The grid's header row is
// the table's header, so a grid of RowCount rows has RowCount - 1 table rows,
// parameter i in table row i - 1. The connected model's catalogue (or the one
// chosen with "Каталог…") names the parameters, their registers and limits.
// Reads and writes run on worker threads, one at a time; the window stays
// responsive, and closing it during an exchange wakes it and closes once it
// has ended.
class ParameterWindow : public QDialog {
    Q_OBJECT
public:
    ParameterWindow(Session& session, WorkerRunner& runner, QWidget* parent = nullptr);
    ~ParameterWindow() override;

    void done(int result) override;

private:
    void btnMCUReadClick();
    void btnMCUWriteClick();
    // Checks the edits, asks, and starts their write; false when none started.
    bool writeEdits();
    // Whether a value differs from the last read.
    bool hasUnwrittenEdits() const;
    // Ends an edit still open in a grid, so that its text counts.
    void commitOpenEdit();
    void btnCatalogueClick();
    // Runs `worker`; `ended` runs once it has ended, unless the window was
    // closed meanwhile, which then closes.
    void run(QThread* worker, std::function<void()> ended);
    void showTable(const ParameterTable& table);
    void showReadBack(const ParameterWriteResult& result);
    void showCatalogue(const CatalogueLookup& lookup);
    void selectCell(std::size_t page, std::size_t row);
    ParameterTexts gridTexts() const;

    Session& m_session;
    WorkerRunner& m_runner;
    std::string m_model;  // the connected model's designation
    std::optional<std::filesystem::path> m_chosenCatalogue;
    // What the last good read showed, and the catalogue it was read by.
    std::optional<ParameterCatalogue> m_catalogue;
    ParameterTable m_read;
    bool m_wasRead = false;
    QTabWidget* m_pages;
    QLabel* m_catalogueLabel;
    std::array<QTableWidget*, kParameterPageCount> m_grids{};
    std::optional<int> m_closeWith;  // asked to close while a worker ran
    std::optional<int> m_closeAfterWrite;  // asked to close, and to write the edits first
};

}  // namespace orvanic::gui
