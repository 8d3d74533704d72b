/*
 * Reads device parameters onto four grid pages, named by a parameter catalogue found for the
 * device model, lets the operator edit writable values and writes back only the changed ones. Grid
 * texts are compared with m_read, the table as last read or read back, both to find changes and to
 * ask about unwritten edits on close. m_catalogue changes only together with m_read, so tooltips
 * and writes use the catalogue of that read. Workers run one at a time through WorkerRunner.
 * Choosing to save on close waits for the write to finish.
 */
#include "archive/gui/parameter_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "acquire/gui/regional_format.h"
#include "acquire/value_texts.h"
#include "archive/gui/parameter_worker.h"
#include "gui/file_dialogs.h"
#include "gui/message_box.h"
#include "gui/window_placement.h"
#include "gui/worker_runner.h"
#include "archive/parameter_log.h"
#include "gui/session.h"

namespace orvanic::gui {
namespace {

// Two 280-wide columns fit inside the fixed 592-wide window, which is why the horizontal scroll
// bar is off.
constexpr int kColumnWidth = 280;
// Before the first read: the header row and one empty parameter row.
constexpr int kFirstRowCount = 2;

struct PageNames {
    const char* page;
    const char* grid;
};
// Object names for each page and its grid, in the order of kParameterPageCaptions and m_grids.
constexpr std::array<PageNames, kParameterPageCount> kPageNames = {{
    {"tabMain", "stgMain"}, {"tabAdditional", "stgAdditional"}, {"tabCoef", "stgCoef"}, {"tabParam", "stgParam"}}};

QString fromStd(std::string_view text)
{
    // The size is passed because a string_view need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QTableWidget* newGrid(const char* name)
{
    auto* grid = new QTableWidget(kFirstRowCount - 1, 2);
    grid->setObjectName(name);
    grid->setHorizontalHeaderItem(0, new QTableWidgetItem);
    grid->setHorizontalHeaderItem(1, new QTableWidgetItem);
    grid->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Any key pressed on a selected value cell starts an edit, so a value can be typed over
    // directly.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    return grid;
}

// The first column is fixed: the parameter names, shaded like the header
// and not for editing.
QTableWidgetItem* nameItem(const QTableWidget& grid)
{
    auto* item = new QTableWidgetItem;
    // Only ItemIsEnabled: the name cell can be neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(grid.palette().button());
    return item;
}

void setParameterRows(QTableWidget& grid, int parameters)
{
    // setRowCount drops or adds rows, and each row then gets fresh items, clearing text and flags
    // left by an earlier read.
    grid.setRowCount(parameters);
    for (int row = 0; row < parameters; ++row) {
        grid.setItem(row, 0, nameItem(grid));
        grid.setItem(row, 1, new QTableWidgetItem);
    }
}

}  // namespace

ParameterWindow::ParameterWindow(Session& session, WorkerRunner& runner, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_runner(runner)
    , m_model(designationInName(session.device().layout.DeviceName))
    , m_pages(new QTabWidget)
    , m_catalogueLabel(new QLabel)
{
    setObjectName("frmMCUParam");
    setWindowTitle("Редактирование параметров МВУ");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    m_pages->setObjectName("pgcMCUParam");
    for (std::size_t i = 0; i < kParameterPageCount; ++i) {
        auto* page = new QWidget;
        page->setObjectName(kPageNames[i].page);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        m_grids[i] = newGrid(kPageNames[i].grid);
        setParameterRows(*m_grids[i], kFirstRowCount - 1);
        pageLayout->addWidget(m_grids[i]);
        // Each page's first letter opens it with Alt; the four differ.
        m_pages->addTab(page, "&" + fromStd(kParameterPageCaptions[i]));
    }

    auto* catalogue = new QPushButton("Ка&талог…");
    catalogue->setObjectName("btnCatalogue");
    catalogue->setToolTip("Выбрать файл каталога параметров для этой модели прибора");
    m_catalogueLabel->setObjectName("lblCatalogue");
    m_catalogueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* read = new QPushButton("&Считать");
    read->setObjectName("btnMCURead");
    auto* write = new QPushButton("&Записать");
    write->setObjectName("btnMCUWrite");
    auto* buttons = new QHBoxLayout;
    // Stretch 1 lets the catalogue label take the free width, which pushes the buttons to the
    // right.
    buttons->addWidget(m_catalogueLabel, 1);
    buttons->addWidget(catalogue);
    buttons->addWidget(read);
    buttons->addWidget(write);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    setFixedSize(592, 391);
    // No default button, not even the one last focused: Enter in a grid
    // ends an edit and must never write the parameters to the device or
    // read over the operator's edits. Space presses a focused button.
    for (QPushButton* button : {catalogue, read, write})
        button->setAutoDefault(false);
    keepTitleReadable(*this);
    // Shows at once which catalogue a read would use, before any read and without a chosen file.
    showCatalogue(findCatalogue(m_session.window.dataFolder, m_model));

    connect(read, &QPushButton::clicked, this, &ParameterWindow::btnMCUReadClick);
    connect(write, &QPushButton::clicked, this, &ParameterWindow::btnMCUWriteClick);
    connect(catalogue, &QPushButton::clicked, this, &ParameterWindow::btnCatalogueClick);
}

ParameterWindow::~ParameterWindow()
{
    // Only ends a worker when the window is destroyed without closing; the
    // wake makes that short.
    m_runner.finishNow(this);
}

void ParameterWindow::done(int result)
{
    if (m_runner.busy(this)) {
        // A read must not outlive the window; it is woken, and the window
        // closes when it has ended.
        m_closeWith = result;
        m_runner.stop();
        return;
    }
    // Commits a cell still being typed into, so its text counts in the comparison below.
    commitOpenEdit();
    if (hasUnwrittenEdits()) {
        // Esc or the close button must not drop values typed but not sent.
        const SaveAnswer answer = askToSave(this, SaveQuestion{"Редактирование параметров МВУ",
                                                               "Изменённые значения не записаны в прибор.\n"
                                                               "Сохранить изменения?",
                                                               "&Записать в прибор", "&Закрыть без записи"});
        // Cancel keeps the window open with the edits in place.
        if (answer == SaveAnswer::Cancel)
            return;
        if (answer == SaveAnswer::Save) {
            // The window closes once the write has put every edit in the device.
            if (writeEdits())
                m_closeAfterWrite = result;
            return;
        }
    }
    // Also reached when the operator chose to close without writing.
    QDialog::done(result);
}

bool ParameterWindow::hasUnwrittenEdits() const
{
    if (!m_wasRead)
        return false;  // nothing can be written before a read
    const ParameterTexts texts = gridTexts();
    for (std::size_t page = 0; page < kParameterPageCount; ++page) {
        // Rows beyond the shorter of the read and the grid are not compared. The comparison is by
        // text, so a value read as 12,5 and retyped as 12,50 counts as an edit.
        for (std::size_t row = 0; row < m_read[page].size() && row < texts[page].size(); ++row) {
            if (texts[page][row] != m_read[page][row].value)
                return true;
        }
    }
    return false;
}

void ParameterWindow::commitOpenEdit()
{
    // Clearing the focus from an open cell editor inside the pages makes Qt's item delegate commit
    // its text to the item before the grids are read.
    if (QWidget* focused = QApplication::focusWidget(); focused && m_pages->isAncestorOf(focused))
        focused->clearFocus();
}

void ParameterWindow::run(QThread* worker, std::function<void()> ended)
{
    // If done was called during the run, the end callback closes the window with the stored
    // result; otherwise it runs `ended`, which reads the worker only after it has finished.
    m_runner.start(worker, this, [this, ended = std::move(ended)] {
        if (m_closeWith)
            QDialog::done(*m_closeWith);
        else
            ended();
    });
}

void ParameterWindow::btnMCUReadClick()
{
    if (m_runner.busy(this))
        return;  // one exchange at a time
    // The catalogue is looked up afresh on every read, with the operator's chosen file if there is
    // one, and the label is updated before the read starts.
    CatalogueLookup lookup = findCatalogue(m_session.window.dataFolder, m_model, m_chosenCatalogue);
    showCatalogue(lookup);
    auto* worker = new ParameterReadWorker(m_session, lookup.catalogue, decimalSeparator(), this);
    run(worker, [this, worker, lookup = std::move(lookup)] {
        const ParameterReadResult& result = worker->result();
        if (const auto failed = parameterReadMessage(result.outcome, result.exceptionCode)) {
            showMessage(this, *failed);
            return;
        }
        // An outcome that is not Ok and has no message leaves the grids and the stored read
        // untouched.
        if (result.outcome != StatusCode::Ok)
            return;
        // The catalogue and the table are replaced together only here, so the tooltips,
        // comparisons and writes that follow all refer to the same read.
        m_catalogue = lookup.catalogue;
        m_read = result.table;
        m_wasRead = true;
        showTable(m_read);
        // The registers are on show; now why they are bare.
        if (lookup.problem)
            showMessage(this, *lookup.problem);
    });
}

void ParameterWindow::btnCatalogueClick()
{
    if (m_runner.busy(this))
        return;
    const QString chosen = chooseFile(this, FileDialogKind::OpenCatalogue);
    // Empty when the file dialog was cancelled.
    if (chosen.isEmpty())
        return;
    const std::filesystem::path file = chosen.toStdString();
    const CatalogueLookup lookup = findCatalogue(m_session.window.dataFolder, m_model, file);
    // A file that gives no catalogue is reported and not taken, so the previous choice stays in
    // force.
    if (lookup.problem) {
        showMessage(this, *lookup.problem);
        return;
    }
    m_chosenCatalogue = file;
    // Remembering is a convenience: this window uses the choice either way.
    rememberCatalogue(m_session.window.dataFolder, m_model, file);
    // The grids were read by another catalogue, or by none.
    btnMCUReadClick();
}

void ParameterWindow::showCatalogue(const CatalogueLookup& lookup)
{
    const QString file = QString::fromStdString(lookup.file.string());
    const QString name = QFileInfo(file).fileName();
    // Three states: the catalogue loaded; a file exists but gave no catalogue; or there is no file
    // at all, which includes an empty path.
    if (lookup.catalogue)
        m_catalogueLabel->setText("Каталог: " + name);
    else if (std::filesystem::exists(lookup.file))
        m_catalogueLabel->setText("Каталог: " + name + " (с ошибкой, не используется)");
    else
        m_catalogueLabel->setText("Каталог не найден");
    m_catalogueLabel->setToolTip(file);
}

void ParameterWindow::showTable(const ParameterTable& table)
{
    for (std::size_t i = 0; i < kParameterPageCount; ++i) {
        QTableWidget& grid = *m_grids[i];
        const std::vector<ParameterRow>& rows = table[i];
        // Row counts follow the read, so a page may grow or shrink between reads.
        setParameterRows(grid, static_cast<int>(rows.size()));
        grid.horizontalHeaderItem(1)->setText("Значение параметра");
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const ParameterRow& row = rows[r];
            QTableWidgetItem* name = grid.item(static_cast<int>(r), 0);
            QTableWidgetItem* value = grid.item(static_cast<int>(r), 1);
            name->setText(QString::fromStdString(row.name));
            name->setToolTip(name->text());
            value->setText(QString::fromStdString(row.value));
            // Read-only values lack ItemIsEditable, so no edit trigger opens them, and they are
            // greyed with the placeholder colour.
            if (!row.writable) {
                value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                value->setForeground(grid.palette().placeholderText());
                value->setToolTip("Только для чтения");
            } else if (m_catalogue && row.parameter) {
                const CatalogueParameter& p = m_catalogue->parameters[*row.parameter];
                const std::string sep = decimalSeparator().toStdString();
                value->setToolTip(QString::fromStdString("Допустимо от " + decimalText(p.lower, sep) + " до "
                                                         + decimalText(p.upper, sep)));
            }
        }
    }
}

void ParameterWindow::btnMCUWriteClick()
{
    if (m_runner.busy(this))
        return;
    // Commits a cell still being typed into, so the write includes its text.
    commitOpenEdit();
    writeEdits();
}

bool ParameterWindow::writeEdits()
{
    if (!m_wasRead) {
        showMessage(this, UserMessage::information("Сначала считайте параметры кнопкой «Считать»: в прибор "
                                                   "записываются только значения, изменённые после чтения.",
                                                   caption::kAttention));
        return false;
    }
    ParameterWriteResult notSent;
    // Address 0 counts as broadcast. A write to it, or a write without service access, is refused
    // before any edit is checked, with the message built from this result and an empty catalogue.
    notSent.broadcast = m_session.line().address == 0;
    notSent.noAccess = !m_session.window.serviceAccess;
    if (notSent.broadcast || notSent.noAccess) {
        showMessage(this, parameterWriteMessage(notSent, {}));
        return false;
    }
    // Without a catalogue an empty one is passed, and parameterChanges decides what it allows.
    const ParameterCatalogue catalogue = m_catalogue.value_or(ParameterCatalogue{});
    const QString separator = decimalSeparator();
    const auto checked = parameterChanges(catalogue, m_read, gridTexts(), separator.toStdString());
    // checked holds either the first refused edit, whose cell is selected so the operator can
    // correct it, or the list of changes.
    if (const auto* refused = std::get_if<RefusedEdit>(&checked)) {
        selectCell(refused->page, refused->row);
        showMessage(this, refusedEditMessage(*refused));
        return false;
    }
    const auto& changes = std::get<std::vector<ParameterChange>>(checked);
    if (changes.empty()) {
        showMessage(this, nothingChangedMessage());
        return false;
    }
    // Declining sends nothing and returns false.
    if (!askYesNo(this, "Запись параметров", changesConfirmationText(catalogue, changes)))
        return false;
    auto* worker = new ParameterWriteWorker(m_session, catalogue, changes, separator, this);
    run(worker, [this, worker] {
        const ParameterWriteResult& result = worker->result();
        // The read-back is applied first, so the grids and m_read show what the device holds
        // before the message appears.
        showReadBack(result);
        UserMessage message = parameterWriteMessage(result, worker->catalogue());
        // When the write was not recorded, unrecordedWriteText for the data folder is appended
        // after a blank line.
        if (!worker->recorded())
            message.text += "\n\n" + unrecordedWriteText(m_session.window.dataFolder);
        showMessage(this, message);
        // A write that left an edit unsent keeps the window open to show it.
        const std::optional<int> close = std::exchange(m_closeAfterWrite, std::nullopt);
        // m_closeAfterWrite is cleared in every case, so a later write never closes the window.
        // The window closes only when the read-back leaves no grid text that differs from m_read.
        if (close && !hasUnwrittenEdits())
            QDialog::done(*close);
    });
    // True means the write was started, not that it succeeded.
    return true;
}

void ParameterWindow::showReadBack(const ParameterWriteResult& result)
{
    for (const ParameterWriteOutcome& outcome : result.outcomes) {
        // Only Written and NotTaken outcomes are taken as bringing the device's value back. For
        // any other state the typed text stays in the grid, so it still counts as unwritten.
        if (outcome.state != ParameterWriteState::Written && outcome.state != ParameterWriteState::NotTaken)
            continue;
        for (std::size_t page = 0; page < kParameterPageCount; ++page) {
            for (std::size_t row = 0; row < m_read[page].size(); ++row) {
                // Every row showing the changed parameter is updated, on any page.
                if (m_read[page][row].parameter != outcome.change.parameter)
                    continue;
                // What the device holds is what the next write compares with.
                m_read[page][row].value = outcome.readBackText;
                // Setting the grid text as well makes the row match m_read. For example, a typed
                // 12,50 read back as 12,5 now shows 12,5 and is no longer an unwritten edit.
                m_grids[page]->item(static_cast<int>(row), 1)->setText(QString::fromStdString(outcome.readBackText));
            }
        }
    }
}

void ParameterWindow::selectCell(std::size_t page, std::size_t row)
{
    // Switches to the page, makes the row's value cell current, scrolls to it and focuses the
    // grid, so a key press starts editing the refused value.
    m_pages->setCurrentIndex(static_cast<int>(page));
    QTableWidget& grid = *m_grids[page];
    grid.setCurrentCell(static_cast<int>(row), 1);
    grid.scrollToItem(grid.item(static_cast<int>(row), 1));
    grid.setFocus();
}

ParameterTexts ParameterWindow::gridTexts() const
{
    ParameterTexts texts;
    for (std::size_t i = 0; i < kParameterPageCount; ++i) {
        const QTableWidget& grid = *m_grids[i];
        for (int row = 0; row < grid.rowCount(); ++row) {
            const QTableWidgetItem* item = grid.item(row, 1);
            // A row without a value item yields an empty string, so each page keeps one text per
            // row.
            texts[i].push_back(item ? item->text().toStdString() : std::string());
        }
    }
    return texts;
}

}  // namespace orvanic::gui
